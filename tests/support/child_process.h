#pragma once

// The real binary as a child process: started with a checked fork, its
// pipes close-on-exec, and every wait on it bounded by a deadline. A child
// that outlives its deadline is killed, and the test fails with what the
// child was blocked in.

#include <chrono>
#include <cstddef>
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

// The program the tests are of, said in place of a path: the one built
// here (PROGRAM_PATH), or where the tests are run against the Windows one
// (skips.h's windowsProgram()), that, under wine.
inline constexpr const char* kProgramUnderTest = nullptr;

// Where `program` is: PROGRAM_PATH for kProgramUnderTest.
inline const char* pathOf(const char* program) {
  return program == kProgramUnderTest ? PROGRAM_PATH : program;
}

// Replaces the child with `program` (a path, or kProgramUnderTest) and its
// `arguments`, with SIGPIPE ignored or at its default.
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

} // namespace stack_of_strings
