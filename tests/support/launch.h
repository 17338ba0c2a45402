#pragma once

// How a test runs the program: its standard streams, limits, cgroup and
// environment, said in one Launch, and what came of it.

#include "child_process.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stack_of_strings {

// No limit: past what any rlim_t holds.
constexpr std::uint64_t kNoLimit = UINT64_MAX;

// Where the program's standard input comes from.
enum class From {
  Text,       // a pipe the test writes `input` to, then closes
  File,       // the file at `inputPath`
  Descriptor, // `inputDescriptor`, the test's, which it closes itself
  Terminal,   // a pseudo-terminal of its own, which the test never types into
  Closed,     // nothing: descriptor 0 is closed
};

// Where its standard output goes.
enum class Into {
  Pipe,         // a pipe the test reads
  ClosedPipe,   // a pipe whose reading end is already gone
  Socket,       // a sequenced-packet socket: each write one record
  Terminal,     // a pseudo-terminal of its own, which the test reads
  File,         // the file at `outputPath`
  AppendedFile, // the same, opened to append
};

// The soft limits the program may run under, in bytes (descriptors for
// Descriptors); the hard ones stay as they are.
enum class Limit { AddressSpace, Data, FileSize, Descriptors };

// How to run the program: everything is as a shell would give it, but
// what is set here.
struct Launch {
  const char* program = kProgramUnderTest; // or another's path
  std::vector<std::string> arguments;

  From from = From::Text;
  std::string input; // with From::Text
  const char* inputPath = nullptr;
  int inputDescriptor = -1;
  int inputDelayMs = 0;          // nothing written for this long at first
  bool inputStaysOpen = false;   // after `input`, open and idle
  bool inputBeforeStart = false; // all of `input` in the pipe before exec

  Into into = Into::Pipe;
  const char* outputPath = nullptr;
  // Standard output is read only up to this many bytes, then closed.
  std::size_t outputReadLimit = std::string::npos;
  // Of standard output, only about the last this many bytes are kept.
  std::size_t outputTail = std::string::npos / 4;

  std::array<std::uint64_t, 4> limits{kNoLimit, kNoLimit, kNoLimit, kNoLimit};
  bool stackUnlimited = false; // the soft RLIMIT_STACK, as the hard one allows
  // The child joins this cgroup (its cgroup.procs file) before exec.
  std::string cgroupProcs;
  int cpu = -1; // the one processor the child runs on, or any
  // Added to the program's environment, each "NAME=value".
  std::vector<std::string> environment;
  // Added to the program's personality (ADDR_LIMIT_3GB, ...), as setarch.
  unsigned long personality = 0;
  bool ignoreSigpipe = false;
  bool nonBlocking = false; // the program's ends of its pipes

  // The program is taken to be stuck, killed and the test failed, once
  // nothing has moved on its pipes for this long.
  int stuckSeconds = 5;

  void readFrom(const char* path) {
    from = From::File;
    inputPath = path;
  }
  void readFromDescriptor(int fd) {
    from = From::Descriptor;
    inputDescriptor = fd;
  }
  void writeTo(const char* path, Into how = Into::File) {
    into = how;
    outputPath = path;
  }
  void limit(Limit which, std::uint64_t soft) {
    limits.at(static_cast<std::size_t>(which)) = soft;
  }
  [[nodiscard]] std::uint64_t limitOf(Limit which) const {
    return limits.at(static_cast<std::size_t>(which));
  }
};

Outcome launch(const Launch& how);

inline Outcome runWithInput(const std::string& input) {
  Launch how;
  how.input = input;
  return launch(how);
}

} // namespace stack_of_strings
