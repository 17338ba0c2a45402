// The program launched as a test asks (child_process.h's Launch): the ends
// of its three streams opened, the child made into the program, and its
// pipes pumped until its output ends.
#include "launch.h"
#include "deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stack_of_strings {
namespace {

// The child's line `key` of /proc/PID/status in kB (its high-water marks
// of resident memory, VmHWM, and of address space, VmPeak), once it runs
// `program`: before its exec it is a copy of the test, whose memory is not
// its own.
long statusKib(pid_t pid, const char* program, const char* key) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  const auto running = std::filesystem::read_symlink(proc + "/exe", error);
  if (error || running != std::filesystem::weakly_canonical(program, error)) {
    return 0;
  }
  std::ifstream status(proc + "/status");
  const std::size_t length = std::strlen(key);
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, length, key) == 0) {
      return std::stol(line.substr(length));
    }
  }
  return 0;
}

// A limit past what rlim_t holds (4 GiB, where it has 32 bits) is past
// what such a process can address or write: none.
rlim_t rlimitOf(std::uint64_t bytes) {
  if (bytes >= std::numeric_limits<rlim_t>::max()) {
    return RLIM_INFINITY;
  }
  return static_cast<rlim_t>(bytes);
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeIfOpen(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

void makePipe(int (&ends)[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
  }
}

// A pseudo-terminal as a pair of ends, like a pipe's: [0] the test's side,
// [1] the program's. Output becomes raw, so that it arrives as written.
void openTerminal(int (&ends)[2]) {
  if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  termios mode{};
  tcgetattr(ends[1], &mode);
  cfmakeraw(&mode);
  tcsetattr(ends[1], TCSANOW, &mode);
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

// The three streams' ends, [0] the reading one and [1] the writing one, of
// which the test keeps its own once the child has its: closed however the
// launch ends.
struct Ends {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int terminalIn[2] = {-1, -1}; // with From::Terminal

  Ends() = default;
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;
  ~Ends() { closeAll(); }

  void closeAll() {
    for (int* pair : {in, out, err, terminalIn}) {
      closeIfOpen(pair[0]);
      closeIfOpen(pair[1]);
    }
  }
  // Once the child has its own: the test keeps the other sides, and the
  // input's pipe only where it writes the input.
  void keepTheTestsOwn(const Launch& how) {
    for (int* own : {&in[0], &out[1], &err[1], &terminalIn[1]}) {
      closeIfOpen(*own);
    }
    if (how.from != From::Text) {
      closeIfOpen(in[1]);
    }
    for (int fd : {in[1], out[0], err[0]}) {
      if (fd >= 0) {
        setNonBlocking(fd);
      }
    }
  }
};

void openEnds(const Launch& how, Ends& ends) {
  makePipe(ends.in);
  makePipe(ends.err);
  switch (how.into) {
  case Into::Socket:
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.out) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    }
    break;
  case Into::Terminal:
    openTerminal(ends.out);
    break;
  case Into::ClosedPipe:
    makePipe(ends.out);
    closeIfOpen(ends.out[0]);
    break;
  case Into::Pipe:
  case Into::File:
  case Into::AppendedFile:
    makePipe(ends.out);
    break;
  }
  if (how.from == From::Terminal) {
    openTerminal(ends.terminalIn);
  }
  if (how.nonBlocking) {
    setNonBlocking(ends.in[0]);
    setNonBlocking(ends.out[1]);
    setNonBlocking(ends.err[1]);
  }
}

// The descriptor the child takes as its standard input, or -1 for none.
int childsInput(const Launch& how, const Ends& ends) {
  switch (how.from) {
  case From::Text:
    return ends.in[0];
  case From::File:
    return open(how.inputPath, O_RDONLY);
  case From::Descriptor:
    return how.inputDescriptor;
  case From::Terminal:
    return ends.terminalIn[1];
  case From::Closed:
    return -1;
  }
  return -1;
}

int childsOutput(const Launch& how, const Ends& ends) {
  switch (how.into) {
  case Into::File:
    return open(how.outputPath, O_WRONLY);
  case Into::AppendedFile:
    return open(how.outputPath, O_WRONLY | O_APPEND);
  case Into::Pipe:
  case Into::ClosedPipe:
  case Into::Socket:
  case Into::Terminal:
    return ends.out[1];
  }
  return -1;
}

// The soft limits asked for, and those that go with them, in the child.
void limitChild(const Launch& how) {
  for (const auto& [which, resource] :
       {std::pair{Limit::AddressSpace, RLIMIT_AS},
        std::pair{Limit::Data, RLIMIT_DATA},
        std::pair{Limit::Descriptors, RLIMIT_NOFILE}}) {
    if (how.limitOf(which) == kNoLimit) {
      continue;
    }
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = rlimitOf(how.limitOf(which));
    setrlimit(resource, &limit);
  }
  // The file-size limit is the hard one too, so that a test's own limit
  // never lets the program past it.
  const rlim_t fileSize = rlimitOf(how.limitOf(Limit::FileSize));
  const rlimit file{fileSize, fileSize};
  setrlimit(RLIMIT_FSIZE, &file);
  if (how.stackUnlimited) {
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = stack.rlim_max;
    setrlimit(RLIMIT_STACK, &stack);
  }
}

// The test's environment and the variables added, in one new array:
// putenv() would search the whole of it for each.
void addEnvironment(const Launch& how, std::vector<char*>& variables) {
  if (how.environment.empty()) {
    return;
  }
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.push_back(*variable);
  }
  for (const std::string& variable : how.environment) {
    variables.push_back(const_cast<char*>(variable.c_str()));
  }
  variables.push_back(nullptr);
  environ = variables.data();
}

[[noreturn]] void becomeProgram(const Launch& how, const Ends& ends) {
  const int input = childsInput(how, ends);
  if (input >= 0) {
    dup2(input, STDIN_FILENO);
  } else {
    close(STDIN_FILENO);
  }
  dup2(childsOutput(how, ends), STDOUT_FILENO);
  dup2(ends.err[1], STDERR_FILENO);
  if (how.cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(how.cpu), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  if (!how.cgroupProcs.empty()) {
    std::ofstream(how.cgroupProcs) << getpid() << std::flush;
  }
  limitChild(how);
  std::vector<char*> variables;
  addEnvironment(how, variables);
  if (how.personality != 0) {
    personality(static_cast<unsigned long>(personality(0xffffffff)) |
                how.personality);
  }
  // The program meets a file-size limit as it would from a shell: with
  // SIGXFSZ at its default, which it must set aside itself.
  std::signal(SIGXFSZ, SIG_DFL);
  execProgram(how.program, how.ignoreSigpipe, how.arguments);
}

// Moves the program's input in and its output out until both its outputs
// end, or nothing has moved on them for how.stuckSeconds. A program that
// is slow keeps its pipes moving; one that is stuck does not: the deadline
// moves on with every byte it reads or writes.
class Pump {
public:
  Pump(const Launch& launched, Ends& opened, pid_t child,
       Clock::time_point started, std::size_t sentAhead)
      : how(launched), ends(opened), pid(child), sent(sentAhead),
        stuckAfter(scaledWait(how.stuckSeconds)),
        inputFrom(started + std::chrono::milliseconds(how.inputDelayMs)),
        deadline(inputFrom + stuckAfter) {}

  // True where the program was stuck at the end.
  bool run(Outcome& result) {
    while (ends.out[0] >= 0 || ends.err[0] >= 0) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "nothing had moved on the program's pipes for "
                      << stuckAfter.count() << " ms: it was "
                      << describeChild(pid)
                      << ", while the test waited for its output to end";
        kill(pid, SIGKILL);
        break;
      }
      step(result);
    }
    return Clock::now() > deadline;
  }

private:
  void step(Outcome& result) {
    const bool writing =
        ends.in[1] >= 0 && Clock::now() >= inputFrom && sent < how.input.size();
    pollfd fds[3] = {{writing ? ends.in[1] : -1, POLLOUT, 0},
                     {ends.out[0], POLLIN, 0},
                     {ends.err[0], POLLIN, 0}};
    poll(fds, 3, 10);
    result.peakKib =
        std::max(result.peakKib, statusKib(pid, pathOf(how.program), "VmHWM:"));
    result.peakVirtualKib = std::max(
        result.peakVirtualKib, statusKib(pid, pathOf(how.program), "VmPeak:"));
    if (writing && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      writeInput();
    }
    if (ends.in[1] >= 0 && sent == how.input.size() && !how.inputStaysOpen &&
        Clock::now() >= inputFrom) {
      closeIfOpen(ends.in[1]);
    }
    for (int i : {1, 2}) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        readOutput(i == 1 ? ends.out[0] : ends.err[0],
                   i == 1 ? result.out : result.err, i == 1, result);
      }
    }
  }

  void writeInput() {
    const ssize_t n =
        write(ends.in[1], how.input.data() + sent, how.input.size() - sent);
    sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n > 0) {
      deadline = Clock::now() + stuckAfter;
    }
    if (n < 0 && errno != EAGAIN) {
      closeIfOpen(ends.in[1]);
    }
  }

  void readOutput(int& fd, std::string& into, bool isOut, Outcome& result) {
    std::size_t want = buffer.size();
    if (isOut) {
      want = std::min(want, how.outputReadLimit - into.size());
    }
    const ssize_t n = read(fd, buffer.data(), want);
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
      if (isOut && into.size() > 2 * how.outputTail) {
        into.erase(0, into.size() - how.outputTail);
      }
      result.records += isOut && how.into == Into::Socket ? 1 : 0;
      deadline = Clock::now() + stuckAfter;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN) ||
        (isOut && into.size() == how.outputReadLimit)) {
      closeIfOpen(fd);
    }
  }

  const Launch& how;
  Ends& ends;
  const pid_t pid;
  std::size_t sent;
  const std::chrono::milliseconds stuckAfter;
  const Clock::time_point inputFrom;
  Clock::time_point deadline;
  std::vector<char> buffer = std::vector<char>(1 << 20);
};

// Writes the input into its pipe before the program runs: all of it, which
// the pipe must hold.
std::size_t writeAhead(const Launch& how, const Ends& ends) {
  EXPECT_GE(65536u, how.input.size()) << "more than a pipe holds";
  const ssize_t n = write(ends.in[1], how.input.data(), how.input.size());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace

Outcome launch(const Launch& how) {
  std::signal(SIGPIPE, SIG_IGN);
  Ends ends;
  openEnds(how, ends);
  const std::size_t sent = how.inputBeforeStart ? writeAhead(how, ends) : 0;
  const auto started = Clock::now();
  const pid_t pid = checkedFork();
  if (pid == 0) {
    becomeProgram(how, ends);
  }
  ends.keepTheTestsOwn(how);
  Outcome result;
  const bool late = Pump(how, ends, pid, started, sent).run(result);
  // Closed first: a program blocked on one of them ends.
  ends.closeAll();
  waitForChild(
      pid, Clock::now() + (late ? scaledWait(2) : scaledWait(how.stuckSeconds)),
      "the program to end after its output did", result);
  result.timedOut = result.timedOut || late;
  result.seconds =
      std::chrono::duration<double>(Clock::now() - started).count();
  return result;
}

} // namespace stack_of_strings
