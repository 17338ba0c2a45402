/*
 * Runs a program as a child of the test, feeds and drains its standard streams, and records how it
 * ended. launch() does a whole run: it makes the pipes or terminals, forks, sets up limits and
 * descriptors in the child before exec, then polls in the parent until output and error are both
 * closed, and reaps the child through waitForChild(). The smaller spawn functions leave that
 * conversation to the caller, who pairs them with readUntil() and waitForChild(). What the child
 * is doing, and how much memory it has used, is read from /proc, so it must be asked before the
 * child is killed or reaped.
 */
#include "child_process.h"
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
#include <sstream>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Null for a number not listed here; describeChild() then prints the number itself.
const char* syscallName(long number) {
  switch (number) {
  case SYS_read:
    return "read";
  case SYS_write:
    return "write";
#ifdef SYS_poll // only ppoll on the newer architectures
  case SYS_poll:
    return "poll";
#endif
  case SYS_ppoll:
    return "ppoll";
#ifdef SYS_pause
  case SYS_pause:
    return "pause";
#endif
  case SYS_wait4:
    return "wait4";
  case SYS_futex:
    return "futex";
  case SYS_clock_nanosleep:
    return "clock_nanosleep";
  default:
    return nullptr;
  }
}

// A limit past what rlim_t holds (4 GiB, where it has 32 bits) is past
// what such a process can address or write: none.
rlim_t rlimitOf(std::uint64_t bytes) {
  // kNoLimit comes out as RLIM_INFINITY here too. With a 32-bit rlim_t, 4294967296 is past the
  // maximum of 4294967295 and would otherwise be cut down to 0.
  if (bytes >= std::numeric_limits<rlim_t>::max()) {
    return RLIM_INFINITY;
  }
  return static_cast<rlim_t>(bytes);
}

// The flag belongs to the open file description, so when set before the fork it also holds for the
// child's duplicates, and after exec.
void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Resetting the caller's variable to -1 makes a second call harmless, and lets launch() use the
// sign as its record of which ends are still open.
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
  // openpty() takes no close-on-exec flag, unlike pipe2(), so it is set on both ends afterwards.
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

} // namespace

// The child's line `key` of /proc/PID/status in kB (its high-water marks
// of resident memory, VmHWM, and of address space, VmPeak), once it runs
// `program`: before its exec it is a copy of the test, whose memory is not
// its own.
long statusKib(pid_t pid, const char* program, const char* key) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  // Until exec the link names the test's own binary, and once the child has ended it can't be
  // read. Both give 0, which the caller's std::max() passes over.
  const auto running = std::filesystem::read_symlink(proc + "/exe", error);
  if (error || running != std::filesystem::weakly_canonical(program, error)) {
    return 0;
  }
  std::ifstream status(proc + "/status");
  const std::size_t length = std::strlen(key);
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, length, key) == 0) {
      // The number follows the key after blanks, which stol() skips, and it stops at the unit:
      // "VmHWM:    1234 kB" gives 1234.
      return std::stol(line.substr(length));
    }
  }
  return 0;
}

std::string describeChild(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(syscall >> first)) {
    return "in an unknown state";
  }
  if (first == "running") {
    return "running, not waiting for anything";
  }
  std::string fd;
  syscall >> fd;
  const long number = std::stol(first);
  const char* name = syscallName(number);
  std::ostringstream said;
  said << "blocked in ";
  if (name != nullptr) {
    said << name;
  } else {
    said << "system call " << number;
  }
  // The arguments follow the call's number in hexadecimal, and for these two the first is the
  // descriptor: "0x1" is fd 1. For a call such as ppoll it is a pointer, so it is not shown.
  if (number == SYS_read || number == SYS_write) {
    said << " on fd " << std::stol(fd, nullptr, 16);
  }
  return said.str();
}

void waitForChild(pid_t pid, Clock::time_point deadline,
                  const std::string& waitingFor, Outcome& ended) {
  int wstatus = 0;
  rusage usage{};
  for (;;) {
    // WNOHANG, because wait4() has no timeout of its own: the loop looks every 2 ms and checks the
    // deadline in between. wait4() also gives the resource usage of this one child.
    const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "wait4: " << std::strerror(errno);
      return;
    }
    if (Clock::now() > deadline) {
      // The description has to be taken before the kill, while the child is still blocked where it
      // got stuck.
      ADD_FAILURE() << "the program was still running at its deadline: it "
                       "was "
                    << describeChild(pid) << ", while the test waited for "
                    << waitingFor;
      kill(pid, SIGKILL);
      // Waits without a limit, since SIGKILL can't be caught or ignored, and leaves no zombie. The
      // early return keeps status at -1 and signal at 0, so timedOut alone tells of this end.
      wait4(pid, &wstatus, 0, &usage);
      ended.timedOut = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Seconds and microseconds are summed apart: 1 s + 700000 us of user time and 600000 us of
  // system time make 1 + 1.3 = 2.3.
  ended.cpuSeconds =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
          1e6;
  if (WIFEXITED(wstatus)) {
    ended.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    ended.signal = WTERMSIG(wstatus);
  }
}

pid_t checkedFork() {
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  }
  return pid;
}

void execProgram(const char* program, bool ignoreSigpipe,
                 const std::vector<std::string>& arguments) {
  // The test process ignores SIGPIPE, and that setting survives exec.
  std::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
  // argv only borrows the strings' storage, which must stay unchanged until execv() has copied it
  // into the new program.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execv(program, argv.data());
  // Reached only if execv() failed. _exit() skips the exit handlers and buffered output that the
  // fork copied from the test; 127 is what a shell reports for a command not found.
  _exit(127);
}

pid_t spawnProgram(const char* program, int in, int out) {
  // A write to a child that has already ended then fails with EPIPE instead of killing the test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = checkedFork();
  if (pid == 0) {
    // The duplicates made by dup2() don't inherit close-on-exec, so they survive exec while
    // originals marked with it go away.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execProgram(program, false);
  }
  return pid;
}

pid_t spawnOnTerminal(const char* program, int& terminal, int in) {
  std::signal(SIGPIPE, SIG_IGN);
  // The terminal keeps its default modes, unlike one from openTerminal(): it echoes input and
  // turns newlines into CR LF. The child gets it as standard input, output and error.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
  }
  if (pid == 0) {
    if (in >= 0) {
      dup2(in, STDIN_FILENO);
    }
    execProgram(program, false);
  }
  return pid;
}

void readUntil(int fd, std::string& into, std::size_t want,
               Clock::time_point deadline) {
  while (into.size() < want && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Short waits keep the deadline in view. A timeout and an interrupted poll both just go round
    // again.
    if (poll(&p, 1, 50) <= 0) {
      continue;
    }
    char buffer[4096];
    // May take in more than was asked for: with 8 bytes held, 10 wanted and 100 waiting, `into`
    // ends up with 108.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A pipe at its end gives 0; a terminal whose other side is closed gives an error (EIO) on
    // Linux. Both mean nothing more will come.
    if (n <= 0) {
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

Outcome launch(const Launch& how) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  makePipe(in);
  makePipe(err);
  if (how.outputSocket) {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    }
  } else if (how.stdoutTerminal) {
    openTerminal(out);
  } else {
    makePipe(out);
  }
  int terminalIn[2] = {-1, -1};
  if (how.stdinTerminal) {
    openTerminal(terminalIn);
  }
  // Closed before the fork, so that even the program's first write finds no reader.
  if (how.stdoutClosed) {
    closeIfOpen(out[0]);
  }
  if (how.nonBlocking) {
    setNonBlocking(in[0]);
    setNonBlocking(out[1]);
  }
  std::size_t sent = 0;
  if (how.inputBeforeStart) {
    EXPECT_GE(65536u, how.input.size()) << "more than a pipe holds";
    // Nothing reads the pipe yet and this end still blocks, so input beyond the pipe's capacity
    // would hang the test here.
    const ssize_t n = write(in[1], how.input.data(), how.input.size());
    sent = n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  const auto started = Clock::now();
  const pid_t pid = checkedFork();
  if (pid == 0) {
    const int appends = how.stdoutAppends ? O_APPEND : 0;
    // The first source set wins: a path, then a descriptor, then the terminal, and the pipe if
    // none is.
    dup2(how.stdinPath              ? open(how.stdinPath, O_RDONLY)
         : how.stdinDescriptor >= 0 ? how.stdinDescriptor
         : how.stdinTerminal        ? terminalIn[1]
                                    : in[0],
         0);
    dup2(how.stdoutPath ? open(how.stdoutPath, O_WRONLY | appends) : out[1], 1);
    dup2(err[1], 2);
    if (how.stdinClosed) {
      close(0);
    }
    if (how.cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(static_cast<unsigned>(how.cpu), &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    if (!how.cgroupProcs.empty()) {
      std::ofstream(how.cgroupProcs) << getpid() << std::flush;
    }
    for (const auto& [resource, soft] :
         {std::pair{RLIMIT_AS, how.addressSpace},
          std::pair{RLIMIT_DATA, how.dataSize}}) {
      rlimit limit{};
      getrlimit(resource, &limit);
      limit.rlim_cur = rlimitOf(soft);
      setrlimit(resource, &limit);
    }
    // Sets the hard limit along with the soft one, unlike the loop above, so an unprivileged
    // program can't raise it again.
    const rlimit file{rlimitOf(how.fileSize), rlimitOf(how.fileSize)};
    setrlimit(RLIMIT_FSIZE, &file);
    if (how.stackUnlimited) {
      rlimit stack{};
      getrlimit(RLIMIT_STACK, &stack);
      stack.rlim_cur = stack.rlim_max;
      setrlimit(RLIMIT_STACK, &stack);
    }
    // The test's environment and the variables added, in one new array:
    // putenv() would search the whole of it for each.
    std::vector<char*> variables;
    if (!how.environment.empty()) {
      for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.push_back(*variable);
      }
      // Appended without a search, so a name the test already has appears twice, the test's value
      // first.
      for (const std::string& variable : how.environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
      }
      variables.push_back(nullptr);
      environ = variables.data();
    }
    if (how.personality != 0) {
      // The argument 0xffffffff only asks for the current personality, to which the new flags are
      // then added.
      personality(static_cast<unsigned long>(personality(0xffffffff)) |
                  how.personality);
    }
    // Here kNoLimit leaves the inherited limit alone. The limit comes after the opens above, which
    // it therefore can't make fail.
    if (how.descriptors != kNoLimit) {
      rlimit descriptors{};
      getrlimit(RLIMIT_NOFILE, &descriptors);
      descriptors.rlim_cur = rlimitOf(how.descriptors);
      setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    // The program meets a file-size limit as it would from a shell: with
    // SIGXFSZ at its default, which it must set aside itself.
    std::signal(SIGXFSZ, SIG_DFL);
    execProgram(how.program, how.ignoreSigpipe, how.arguments);
  }
  // The parent must let go of the program's ends: while it held a writing end itself, the output
  // would never reach its end.
  closeIfOpen(in[0]);
  closeIfOpen(out[1]);
  closeIfOpen(err[1]);
  closeIfOpen(terminalIn[1]);
  if (how.stdinPath || how.stdinDescriptor >= 0 || how.stdinClosed ||
      how.stdinTerminal) {
    closeIfOpen(in[1]);
  }
  // A blocking write of a large input could wait for a program that is itself waiting for its
  // output to be read.
  for (int fd : {in[1], out[0], err[0]}) {
    if (fd >= 0) {
      setNonBlocking(fd);
    }
  }

  Outcome result;
  // A program that is slow keeps its pipes moving; one that is stuck does
  // not: the deadline moves on with every byte it reads or writes.
  const auto stuckAfter = scaledWait(how.stuckSeconds);
  auto deadline =
      started + stuckAfter + std::chrono::milliseconds(how.inputDelayMs);
  const auto inputFrom = started + std::chrono::milliseconds(how.inputDelayMs);
  std::vector<char> buffer(1 << 20);
  while (out[0] >= 0 || err[0] >= 0) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "nothing had moved on the program's pipes for "
                    << scaledWait(how.stuckSeconds).count() << " ms: it was "
                    << describeChild(pid)
                    << ", while the test waited for its output to end";
      kill(pid, SIGKILL);
      break;
    }
    const bool writing =
        in[1] >= 0 && Clock::now() >= inputFrom && sent < how.input.size();
    // poll() skips negative descriptors and clears their revents, so closed streams keep their
    // slots: 0 input, 1 output, 2 error.
    pollfd fds[3] = {{writing ? in[1] : -1, POLLOUT, 0},
                     {out[0], POLLIN, 0},
                     {err[0], POLLIN, 0}};
    poll(fds, 3, 10);
    result.peakKib =
        std::max(result.peakKib, statusKib(pid, how.program, "VmHWM:"));
    result.peakVirtualKib =
        std::max(result.peakVirtualKib, statusKib(pid, how.program, "VmPeak:"));
    if (writing && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n =
          write(in[1], how.input.data() + sent, how.input.size() - sent);
      sent += n > 0 ? static_cast<std::size_t>(n) : 0;
      if (n > 0) {
        deadline = Clock::now() + stuckAfter;
      }
      if (n < 0 && errno != EAGAIN) {
        closeIfOpen(in[1]);
      }
    }
    // Closing is what gives the program its end of input. Empty input gets there on the first
    // pass, though not before the delay is over.
    if (in[1] >= 0 && sent == how.input.size() && !how.inputStaysOpen &&
        Clock::now() >= inputFrom) {
      closeIfOpen(in[1]);
    }
    for (int i : {1, 2}) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      std::string& into = i == 1 ? result.out : result.err;
      std::size_t want = buffer.size();
      if (i == 1) {
        want = std::min(want, how.outputReadLimit - into.size());
      }
      const ssize_t n = read(fds[i].fd, buffer.data(), want);
      if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
        // Trimming only at twice the tail saves moving the text on every read: with a tail of 100,
        // 201 bytes are cut to the last 100. The default of npos / 4 can be doubled without
        // overflow.
        if (i == 1 && into.size() > 2 * how.outputTail) {
          into.erase(0, into.size() - how.outputTail);
        }
        result.records += i == 1 && how.outputSocket ? 1 : 0;
        deadline = Clock::now() + stuckAfter;
      }
      // EAGAIN only means nothing is there yet. Reaching the read limit closes the stream as its
      // end would, and the program's later writes find no reader.
      if (n == 0 || (n < 0 && errno != EAGAIN) ||
          (i == 1 && into.size() == how.outputReadLimit)) {
        closeIfOpen(i == 1 ? out[0] : err[0]);
      }
    }
  }
  // Input kept open until now by inputStaysOpen is closed before the wait, so a program still
  // reading can see it end.
  closeIfOpen(in[1]);
  closeIfOpen(out[0]);
  closeIfOpen(err[0]);
  closeIfOpen(terminalIn[0]);
  // After the kill above only a short wait for reaping is needed. waitForChild() may then succeed
  // without setting timedOut, so `late` is merged in afterwards.
  const bool late = Clock::now() > deadline;
  waitForChild(pid,
               late ? Clock::now() + scaledWait(2) : Clock::now() + stuckAfter,
               "the program to end after its output did", result);
  result.timedOut = result.timedOut || late;
  result.seconds =
      std::chrono::duration<double>(Clock::now() - started).count();
  return result;
}
