#include "command_line.h"

#include <optional>

namespace stack_of_strings {

namespace {

// Whether `argument` is `option` or an abbreviation of it: "--h" and
// "--he" are "--help". The two options differ in their first letter, so
// no abbreviation is ambiguous.
bool names(std::string_view argument, std::string_view option) {
  return argument.size() > 2 && option.starts_with(argument);
}

Command refused(std::string_view why, std::string_view argument) {
  std::string line = "stack-of-strings: ";
  line += why;
  line += quoted(argument);
  line += "\nTry 'stack-of-strings --help' for more information.\n";
  return {Command::Kind::Refused, line};
}

constexpr std::string_view kHelpBeforeEnd =
    "Usage: stack-of-strings [OPTION]\n"
    "Push and pop words on a bounded stack, interactively.\n"
    "\n"
    "Asks for the stack's size, then reads words from standard input: every\n"
    "word is pushed, the single letter x pops and shows the top, and after\n"
    "every word the whole stack is written, top first, with how full it is.\n"
    "Runs until the input ends (";
constexpr std::string_view kHelpAfterEnd =
    ").\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  the input ended\n"
    " 1  the size was refused, or reading, writing or memory failed\n"
    " 2  a wrong argument\n"
    "\n"
    "Full documentation: ";

// The version has one home, the project() line, which the build hands
// down.
constexpr std::string_view kVersion =
    "stack-of-strings " STACK_OF_STRINGS_VERSION "\n"
    "Copyright (c) 2026 The stack-of-strings authors\n"
    "License: MIT, in the LICENSE file that comes with the program.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace

Command commandOf(const std::vector<std::string_view>& arguments) {
  std::optional<std::string_view> operand;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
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
      return {Command::Kind::Help, {}};
    }
    if (names(argument, "--version")) {
      return {Command::Kind::Version, {}};
    }
    return refused("unrecognized option ", argument);
  }
  if (operand) {
    return refused("extra operand ", *operand);
  }
  return {};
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

std::string helpText(const HelpNotes& notes) {
  std::string text(kHelpBeforeEnd);
  text += notes.endOfInput;
  text += kHelpAfterEnd;
  text += notes.documentation;
  text += '\n';
  return text;
}

std::string_view versionText() {
  return kVersion;
}

} // namespace stack_of_strings
