#pragma once

// The dialogue's own texts, as the tests expect them byte for byte, each
// spelled once.

#include <cstring>
#include <string>

namespace stack_of_strings {

inline const std::string kStart = "Stack of Strings\nEnter a max stack size: ";
inline const std::string kPrompt = "Enter any string to push it,  or enter "
                                   "the character 'x' to pop (then hit "
                                   "return):";
inline const std::string kEmpty = "printStack(): Stack is empty\n";
inline const std::string kFullWarning = "push(): Warning: stack is full.\n\n";
inline const std::string kFullError = "push(): Error: stack is full. Abort\n\n";
inline const std::string kApology =
    "Sorry - stack is empty. Please push strings first\n";

inline std::string popped(const std::string& top) {
  return "Popped " + top + "\n";
}

inline std::string created(long long maxSize) {
  return "Creating stack of max size = " + std::to_string(maxSize) + "\n";
}

// The report line of `entries`, each already followed by its ", ".
inline std::string report(long long percent, const std::string& entries) {
  return "printStack(" + std::to_string(percent) +
         "% full, top-down): " + entries + "\n";
}

// Why a size is refused, and the line that says so.
inline constexpr const char* kNotANumber = "is not a number";
inline constexpr const char* kOutOfRange = "is out of range";
inline constexpr const char* kNegative = "is negative";
inline constexpr const char* kTooLarge =
    "is too large for this machine's memory";

inline std::string refusal(const std::string& why, long long largest) {
  return "Error: the max stack size " + why +
         ". Enter a whole number from 0 to " + std::to_string(largest) + ".\n";
}

// The start of that line, up to the largest size it names.
inline std::string refusalStart(const std::string& why) {
  const std::string line = refusal(why, 0);
  return line.substr(0, line.size() - 3);
}

// A size that fitted, whose slots could not be reserved after all.
inline const std::string kNotNow = "Error: the max stack size is too large "
                                   "for the memory available now. Enter a "
                                   "smaller number.\n";

// The line on standard error for a failed read or write ("read error").
inline std::string errorLine(const std::string& what, int error) {
  return "stack-of-strings: " + what + ": " + std::strerror(error) + "\n";
}

// The line that refuses an argument, for `complaint`.
inline std::string tryHelp(const std::string& complaint) {
  return "stack-of-strings: " + complaint +
         "\nTry 'stack-of-strings --help' for more information.\n";
}

// What "2 a x" gives: a stack of two, a pushed, then popped. Made when
// asked, from the texts above: a variable made of them could be made
// before them (clang for Windows orders inline variables of several
// files as it likes).
inline std::string pushedAndPopped() {
  return kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt +
         popped("a") + kEmpty + kPrompt + "\n";
}

} // namespace stack_of_strings
