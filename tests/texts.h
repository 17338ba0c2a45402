#pragma once

// The dialogue's own texts, as the tests expect them byte for byte.

#include <string>

inline const std::string kStart = "Stack of Strings\nEnter a max stack size: ";
inline const std::string kPrompt = "Enter any string to push it,  or enter "
                                   "the character 'x' to pop (then hit "
                                   "return):";
inline const std::string kEmpty = "printStack(): Stack is empty\n";
inline const std::string kFullWarning = "push(): Warning: stack is full.\n\n";
inline const std::string kFullError = "push(): Error: stack is full. Abort\n\n";
inline const std::string kApology =
    "Sorry - stack is empty. Please push strings first\n";

inline std::string created(long long capacity) {
  return "Creating stack of max size = " + std::to_string(capacity) + "\n";
}

// The report line of `entries`, each already followed by its ", ".
inline std::string report(long long percent, const std::string& entries) {
  return "printStack(" + std::to_string(percent) +
         "% full, top-down): " + entries + "\n";
}
