#include "dialogue.h"
#include "fd_streams.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <unistd.h>

namespace {

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return UINT64_MAX; // unknown: let the reservation itself decide
  }
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

int fail(const char* what, int error) {
  std::cerr << "stack-of-strings: " << what << ": " << std::strerror(error)
            << '\n';
  return 1;
}

} // namespace

int main() {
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
  try {
    status = runDialogue(in, out, physicalMemory());
  } catch (const std::bad_alloc&) {
    // A word larger than memory: show what came before it, then say why.
    out.flush();
    return fail("read error", ENOMEM);
  }
  out.flush();
  if (outBuf.lastError() != 0) {
    return fail("write error", outBuf.lastError());
  }
  if (inBuf.lastError() != 0) {
    return fail("read error", inBuf.lastError());
  }
  return status;
}
