#include "child_process.h"
#include "deadline.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {
namespace {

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

} // namespace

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
    const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "wait4: " << std::strerror(errno);
      return;
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the program was still running at its deadline: it "
                       "was "
                    << describeChild(pid) << ", while the test waited for "
                    << waitingFor;
      kill(pid, SIGKILL);
      wait4(pid, &wstatus, 0, &usage);
      ended.timedOut = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
  std::vector<char*> argv;
  // The Windows program in the Linux one's place, run by wine.
  if (const char* exe = windowsProgram();
      exe != nullptr && program == kProgramUnderTest) {
    program = wineProgram();
    // Wine hands the program its arguments as the locale encodes them:
    // UTF-8, whatever the machine's default.
    setenv("LC_ALL", "C.UTF-8", 1);
    argv.push_back(const_cast<char*>(program));
    argv.push_back(const_cast<char*>(exe));
  } else {
    program = pathOf(program);
    argv.push_back(const_cast<char*>(program));
  }
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execvp(program, argv.data());
  _exit(127);
}

pid_t spawnProgram(const char* program, int in, int out) {
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = checkedFork();
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execProgram(program, false);
  }
  return pid;
}

pid_t spawnOnTerminal(const char* program, int& terminal, int in) {
  std::signal(SIGPIPE, SIG_IGN);
  // Wider than any line the tests write: wine's console, which a Windows
  // program under wine has there, breaks lines at the terminal's width.
  winsize wide{};
  wide.ws_row = 50;
  wide.ws_col = 250;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &wide);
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
    if (poll(&p, 1, 50) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

} // namespace stack_of_strings
