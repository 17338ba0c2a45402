#include "program.h"

#include "dialogue.h"
#include "fd_io.h"
#include "memory_budget.h"

#include <cstring>
#include <iostream>
#include <sys/stat.h>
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

int runProgram() {
  if (inputIsOutput()) {
    std::cerr << "stack-of-strings: input file is output file\n";
    return 1;
  }
  const MemoryBudget budget = memoryBudget();
  FdOutput& out = standardOutput();
  FdWordSource in(STDIN_FILENO, out);
  const DialogueEnd end = runDialogue(in, out, budget);
  // Everything shown before the reason, so the reason ends the screen.
  out.flush();
  if (out.error() != 0) {
    return fail("write error", out.error());
  }
  if (end.readError != 0) {
    return fail("read error", end.readError);
  }
  return end.status;
}
