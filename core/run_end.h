#pragma once

// How a run ended, said once, and what follows from it alone: the exit
// status and the line on standard error.

#include <string>

namespace stack_of_strings {

struct RunEnd {
  enum class How {
    InputEnded,     // the one success
    MaxSizeRefused, // said on the output, with the sizes that fit
    InputIsOutput,  // standard input is the file standard output writes
    ReadFailed,     // `error` is the read's errno
    WordTooLong,    // a word would outgrow its share: `error` is ENOMEM
    OutOfMemory,    // an allocation failed
    OutputFailed,   // `error` is the write's errno
  };

  How how;
  int error = 0;

  bool operator==(const RunEnd&) const = default;
};

// The exit status of a run that ended so, and its one line for standard
// error, empty where it has none.
struct RunExit {
  int status;
  std::string line;

  bool operator==(const RunExit&) const = default;
};
[[nodiscard]] RunExit exitOf(const RunEnd& end);

} // namespace stack_of_strings
