#pragma once

// The real binary as a child process: started with a checked fork, its
// pipes close-on-exec, and every wait on it bounded by a deadline. A child
// that outlives its deadline is killed, and the test fails with what the
// child was blocked in.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace stack_of_strings {

using Clock = std::chrono::steady_clock;

// What the child was doing, from /proc: "blocked in read on fd 0", ...
std::string describeChild(pid_t pid);

// How a run of the program ended, and what it wrote.
struct Outcome {
  int status = -1; // exit status, or -1 when ended by a signal or killed
  int signal = 0;
  bool timedOut = false;
  double cpuSeconds = 0; // user and system time of the child
  // The program's peak resident memory, as last seen while it ran (its
  // own, from exec on: what the fork copied of the test is not counted).
  long peakKib = 0;
  long peakVirtualKib = 0; // its address space's, as last seen
  std::string out;
  std::string err;
  int records = 0; // with Into::Socket: the records on standard output
  double seconds = 0;
};

// Waits for `pid` to end until `deadline`; past it, kills the child and
// fails the test, saying what `waitingFor` and what the child was doing.
// Fills in how it ended.
void waitForChild(pid_t pid, Clock::time_point deadline,
                  const std::string& waitingFor, Outcome& ended);

// Forks, failing the test if that fails. Returns 0 in the child.
pid_t checkedFork();

// Replaces the child with `program` and its `arguments`, with SIGPIPE
// ignored or at its default.
[[noreturn]] void execProgram(const char* program, bool ignoreSigpipe,
                              const std::vector<std::string>& arguments = {});

// Starts `program` with `in` and `out` as its standard input and output.
pid_t spawnProgram(const char* program, int in, int out);

// Starts `program` on a pseudo-terminal of its own, whose other side is
// then `terminal`; its standard input is `in` instead where that is set.
pid_t spawnOnTerminal(const char* program, int& terminal, int in = -1);

// Appends what arrives on `fd` to `into` until it holds `want` bytes, `fd`
// has nothing more to give, or the deadline has passed.
void readUntil(int fd, std::string& into, std::size_t want,
               Clock::time_point deadline);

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
  const char* program = PROGRAM_PATH;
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
