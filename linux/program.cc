#include "program.h"

#include "dialogue.h"
#include "fd_io.h"
#include "memory_probe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr std::string_view kHelp =
    "Usage: stack-of-strings [OPTION]\n"
    "Push and pop words on a bounded stack, interactively.\n"
    "\n"
    "Asks for the stack's size, then reads words from standard input: every\n"
    "word is pushed, the single letter x pops and shows the top, and after\n"
    "every word the whole stack is written, top first, with how full it is.\n"
    "Runs until the input ends.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  the input ended\n"
    " 1  the size was refused, or reading, writing or memory failed\n"
    " 2  a wrong argument\n"
    "\n"
    "Full documentation: man stack-of-strings\n";

constexpr std::string_view kVersion =
    "stack-of-strings " STACK_OF_STRINGS_VERSION "\n"
    "Copyright (c) 2026 The stack-of-strings authors\n"
    "License: MIT, in the LICENSE file that comes with the program.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes all of `line` on standard error; nothing is left to do about a
// write that fails there.
void sayOnStandardError(std::string_view line) {
  writeWhole(STDERR_FILENO, line);
}

// The exit status of a run that ended so, after its one line on standard
// error where it has one.
int endRun(const RunEnd& end) {
  const auto say = [](std::string_view what, int error) {
    std::string line = "stack-of-strings: ";
    line += what;
    if (error != 0) {
      line += ": ";
      line += std::strerror(error);
    }
    line += '\n';
    sayOnStandardError(line);
    return 1;
  };
  switch (end.how) {
  case RunEnd::How::InputEnded:
    return 0;
  case RunEnd::How::MaxSizeRefused:
    return 1; // said on standard output, where the size was asked for
  case RunEnd::How::InputIsOutput:
    return say("input file is output file", 0);
  case RunEnd::How::ReadFailed:
  case RunEnd::How::WordTooLong:
    return say("read error", end.error);
  case RunEnd::How::OutOfMemory:
    return say("memory exhausted", 0);
  case RunEnd::How::OutputFailed:
    return say("write error", end.error);
  }
  return 1;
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

// Status 2, as GNU programs refuse what they do not know; nothing is read.
// The argument is quoted as they quote it in the C locale, so that the
// message stays one line and no byte of it controls the terminal.
int refuseArgument(std::string_view argument, std::string_view why) {
  std::string line = "stack-of-strings: ";
  line += why;
  line += quoted(argument);
  line += "\nTry 'stack-of-strings --help' for more information.\n";
  sayOnStandardError(line);
  return 2;
}

// Whether `argument` is `option` or an abbreviation of it: "--h" and
// "--he" are "--help". The two options differ in their first letter, so
// no abbreviation is ambiguous.
bool names(std::string_view argument, std::string_view option) {
  return argument.size() > 2 && option.starts_with(argument);
}

int runWithin(int argc, char* argv[], Buffering buffering) {
  // As GNU programs take their arguments: options act in order wherever
  // they stand, up to a "--", which ends them; only where none acts is an
  // operand, before or after it, refused.
  std::optional<std::string_view> operand;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool option =
        !optionsEnded && argument.size() > 1 && argument.front() == '-';
    if (!option) {
      if (!operand) {
        operand = argument;
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (names(argument, "--help")) {
      return show(buffering, kHelp);
    }
    if (names(argument, "--version")) {
      return show(buffering, kVersion);
    }
    return refuseArgument(argument, "unrecognized option ");
  }
  if (operand) {
    return refuseArgument(*operand, "extra operand ");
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

// What the buffers take is counted rather than made first: made before
// the probe's reading, they leave the heap laid out so that long words
// later run about 15 % slower.
MemoryBudget runBudget(const MemoryFacts& facts) {
  return budgetFor(facts).less(kBufferBytes + kInputBytes);
}

std::string quoted(std::string_view text) {
  std::string quote = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c >= '\a' && c <= '\r') { // the controls C names: \a to \r
      quote += '\\';
      quote += "abtnvfr"[c - '\a'];
    } else if (c == '\\' || c == '\'') {
      quote += '\\';
      quote += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      quote += c;
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      quote.append(octal, sizeof octal);
    }
  }
  quote += '\'';
  return quote;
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
