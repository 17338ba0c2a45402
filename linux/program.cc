#include "program.h"

#include "dialogue.h"
#include "fd_io.h"
#include "memory_probe.h"

#include <cstring>
#include <iostream>
#include <string_view>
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

// The exit status of a run that ended so, after its one line on standard
// error where it has one.
int report(const RunEnd& end) {
  const auto say = [](const char* what, int error) {
    std::cerr << "stack-of-strings: " << what;
    if (error != 0) {
      std::cerr << ": " << std::strerror(error);
    }
    std::cerr << '\n';
    return 1;
  };
  switch (end.how) {
  case RunEnd::How::InputEnded:
    return 0;
  case RunEnd::How::CapacityRefused:
    return 1; // said on standard output, where the size was asked for
  case RunEnd::How::InputIsOutput:
    return say("input file is output file", 0);
  case RunEnd::How::ReadFailed:
  case RunEnd::How::OutOfMemory:
    return say("read error", end.error);
  case RunEnd::How::OutputFailed:
    return say("write error", end.error);
  }
  return 1;
}

// --help and --version answer on standard output, whose failure is the
// same write error as in the dialogue's.
int show(Output& out, std::string_view text) {
  out.write(text);
  if (!out.flush()) {
    return report({RunEnd::How::OutputFailed, out.error()});
  }
  return 0;
}

// Status 2, as GNU programs refuse what they do not know; nothing is read.
int refuseArgument(std::string_view argument) {
  const bool option = argument.size() > 1 && argument.front() == '-';
  std::cerr << "stack-of-strings: "
            << (option ? "unrecognized option '" : "extra operand '")
            << argument << "'\n"
            << "Try 'stack-of-strings --help' for more information.\n";
  return 2;
}

} // namespace

int runProgram(int argc, char* argv[], Buffering buffering) {
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argument == "--help") {
      FdOutput out(STDOUT_FILENO, buffering);
      return show(out, kHelp);
    }
    if (argument == "--version") {
      FdOutput out(STDOUT_FILENO, buffering);
      return show(out, kVersion);
    }
    return refuseArgument(argument);
  }
  if (inputIsOutput()) {
    return report({RunEnd::How::InputIsOutput});
  }
  // What the buffers take is counted rather than made first: made before
  // the probe's reading, they leave the heap laid out so that long words
  // later run about 15 % slower.
  const MemoryBudget budget =
      budgetFor(thisProcessFacts()).less(kBufferBytes + kInputBytes);
  FdOutput out(STDOUT_FILENO, buffering);
  FdWordSource in(STDIN_FILENO, out);
  return report(runDialogue(in, out, budget));
}
