#include "dialogue.h"
#include "fd_streams.h"
#include "memory_budget.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Reading a file while appending to it would read the program's own output
// without end.
bool inputIsOutput() {
  struct stat in {};
  struct stat out {};
  return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         S_ISREG(in.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

int fail(const char* what, int error) {
  std::cerr << "stack-of-strings: " << what << ": " << std::strerror(error)
            << '\n';
  return 1;
}

} // namespace

int main() {
  if (inputIsOutput()) {
    std::cerr << "stack-of-strings: input file is output file\n";
    return 1;
  }
  const std::uint64_t budget = memoryBudget();
  FdOutBuf outBuf(STDOUT_FILENO);
  std::ostream out(&outBuf);
  FdInBuf inBuf(STDIN_FILENO, outBuf);
  std::istream in(&inBuf);
#ifdef STACK_OF_STRINGS_FLUSH_EVERY_LINE
  // The benchmark's comparison: a flush at every line end and before every
  // read, as the plainest reading of the dialogue would have it.
  out.setf(std::ios::unitbuf);
  in.tie(&out);
#endif

  int status = 0;
  int readError = 0;
  try {
    status = runDialogue(in, out, budget);
  } catch (const std::system_error& e) {
    readError = e.code().value();
  } catch (const std::bad_alloc&) {
    // A word larger than memory.
    readError = ENOMEM;
  }
  // Everything shown before the reason, so the reason ends the screen.
  out.flush();
  if (outBuf.lastError() != 0) {
    return fail("write error", outBuf.lastError());
  }
  if (readError != 0) {
    return fail("read error", readError);
  }
  return status;
}
