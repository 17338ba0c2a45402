#include "program.h"

#include "command_line.h"
#include "dialogue.h"
#include "fd_io.h"
#include "memory_probe.h"

#include <cerrno>
#include <csignal>
#include <malloc.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {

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

// Writes all of `line` on standard error; nothing is left to do about a
// write that fails there.
void sayOnStandardError(std::string_view line) {
  writeWhole(STDERR_FILENO, line);
}

// The exit status of a run that ended so, after its one line on standard
// error where it has one.
int endRun(const RunEnd& end) {
  const Ending ending = endingOf(end);
  if (!ending.line.empty()) {
    sayOnStandardError(ending.line);
  }
  return ending.status;
}

// --help and --version answer on standard output, whose failure is the
// same write error as in the dialogue's.
int show(Buffering buffering, std::string_view text) {
  FdOutput out(STDOUT_FILENO, buffering);
  out.write(text);
  if (!out.flush()) {
    return endRun({RunEnd::How::OutputFailed, out.error()});
  }
  return 0;
}

int runWithin(int argc, char* argv[], Buffering buffering) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  const Command command = commandOf(arguments);
  switch (command.kind) {
  case Command::Kind::Help:
    return show(buffering, helpText());
  case Command::Kind::Version:
    return show(buffering, versionText());
  case Command::Kind::Refused:
    // Status 2, as GNU programs refuse what they do not know; nothing is
    // read.
    sayOnStandardError(command.line);
    return 2;
  case Command::Kind::Dialogue:
    break;
  }
  if (inputIsOutput()) {
    return endRun({RunEnd::How::InputIsOutput});
  }
  const MemoryBudget budget = runBudget(thisProcessFacts());
  FdOutput out(STDOUT_FILENO, buffering);
  FdWordSource in(STDIN_FILENO, out);
  return endRun(runDialogue(in, out, budget));
}

} // namespace

// The buffers are made after the probe has read its files, so what they
// take is counted here: made before, they would leave the heap laid out
// so that long words are slower to read.
MemoryBudget runBudget(const MemoryFacts& facts) {
  return budgetFor(facts).less(kBufferBytes + kInputBytes);
}

int runProgram(int argc, char* argv[], Buffering buffering) {
  // The heap grows by what is asked of it and no more: what the budget
  // counts between measuring and reserving is then what is taken, and an
  // allocation that fails leaves room for the std::bad_alloc thrown for it.
  mallopt(M_TOP_PAD, 0);
  // A write past a file-size limit is then the write error EFBIG, as on a
  // full disk, instead of a kill with a core dump.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return runWithin(argc, argv, buffering);
  } catch (const std::bad_alloc&) {
    sayOnStandardError("stack-of-strings: memory exhausted\n");
    return 1;
  }
}

} // namespace stack_of_strings
