// The real binary, driven through real pipes and a real pseudo-terminal.
#include "dialogue_model.h"
#include "memory_budget.h"
#include "stack_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#endif

namespace {

#ifdef UNDER_ADDRESS_SANITIZER
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using Clock = std::chrono::steady_clock;

const std::string kPrompt = "Enter any string to push it,  or enter the "
                            "character 'x' to pop (then hit return):";
const std::string kStart = "Stack of Strings\nEnter a max stack size: ";
const std::string kEmpty = "printStack(): Stack is empty\n";
const std::string kFullWarning = "push(): Warning: stack is full.\n\n";
const std::string kFullError = "push(): Error: stack is full. Abort\n\n";

std::string created(long long capacity) {
  return "Creating stack of max size = " + std::to_string(capacity) + "\n";
}

std::string report(int percent, const std::string& entries) {
  return "printStack(" + std::to_string(percent) +
         "% full, top-down): " + entries + "\n";
}

std::uint64_t physicalMemory() {
  return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
         static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
}

struct Launch {
  const char* program = PROGRAM_PATH;
  std::string input;
  std::string repeatForever; // after `input`, written until the program ends
  const char* stdinPath = nullptr;
  bool stdinClosed = false;
  const char* stdoutPath = nullptr;
  bool stdoutAppends = false;
  bool stdoutClosed = false; // a pipe whose reading end is already gone
  bool ignoreSigpipe = false;
  bool nonBlocking = false; // the program's ends of its pipes
  rlim_t addressSpace = RLIM_INFINITY;
  rlim_t fileSize = RLIM_INFINITY;
  int timeoutSeconds = 60;
};

struct Exit {
  std::string out;
  std::string err;
  int status = -1; // exit status, or -1 when ended by a signal
  int signal = 0;
  bool timedOut = false;
  double seconds = 0;
};

[[noreturn]] void execProgram(bool ignoreSigpipe,
                              const char* program = PROGRAM_PATH) {
  // The test process ignores SIGPIPE and the setting survives exec.
  std::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
  execl(program, program, static_cast<char*>(nullptr));
  _exit(127);
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Exit runProgram(const Launch& how) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  EXPECT_EQ(0, pipe(in));
  EXPECT_EQ(0, pipe(out));
  EXPECT_EQ(0, pipe(err));
  if (how.stdoutClosed) {
    close(out[0]);
    out[0] = -1;
  }
  if (how.nonBlocking) {
    setNonBlocking(in[0]);
    setNonBlocking(out[1]);
  }
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(how.stdinPath ? open(how.stdinPath, O_RDONLY) : in[0], 0);
    const int appends = how.stdoutAppends ? O_APPEND : 0;
    dup2(how.stdoutPath ? open(how.stdoutPath, O_WRONLY | appends) : out[1], 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 64; ++fd) {
      close(fd);
    }
    if (how.stdinClosed) {
      close(0);
    }
    const rlimit limit{how.addressSpace, how.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
    const rlimit fileLimit{how.fileSize, how.fileSize};
    setrlimit(RLIMIT_FSIZE, &fileLimit);
    execProgram(how.ignoreSigpipe, how.program);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (how.stdinPath || how.stdinClosed) {
    close(in[1]);
    in[1] = -1;
  }
  for (int fd : {in[1], out[0], err[0]}) {
    if (fd >= 0) {
      setNonBlocking(fd);
    }
  }

  Exit result;
  std::size_t sent = 0;
  std::size_t repeatSent = 0;
  const auto deadline = started + std::chrono::seconds(how.timeoutSeconds);
  while (out[0] >= 0 || err[0] >= 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd fds[3] = {
        {in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 3, 100);
    if (in[1] >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = -1;
      if (sent < how.input.size()) {
        n = write(in[1], how.input.data() + sent, how.input.size() - sent);
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
      } else if (!how.repeatForever.empty()) {
        const std::string& r = how.repeatForever;
        n = write(in[1], r.data() + repeatSent, r.size() - repeatSent);
        repeatSent = n > 0
                         ? (repeatSent + static_cast<std::size_t>(n)) % r.size()
                         : repeatSent;
      }
      if ((n < 0 && errno != EAGAIN) ||
          (sent == how.input.size() && how.repeatForever.empty())) {
        close(in[1]);
        in[1] = -1;
      }
    }
    for (int i : {1, 2}) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 1 ? result.out : result.err)
            .append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        (i == 1 ? out[0] : err[0]) = -1;
      }
    }
  }
  for (int fd : {in[1], out[0], err[0]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.seconds =
      std::chrono::duration<double>(Clock::now() - started).count();
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

Exit runWithInput(const std::string& input) {
  Launch how;
  how.input = input;
  return runProgram(how);
}

// --- Whole conversations through pipes -------------------------------------

struct PipeCase {
  const char* name;
  std::string input;
  std::string expected;
  int status;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PipeCase& c, std::ostream* os) {
  *os << c.name;
}

class PipeDialogueTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeDialogueTest, WholeOutput) {
  const PipeCase& c = GetParam();
  const Exit r = runWithInput(c.input);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(c.expected, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(c.status, r.status);
}

const std::string kNul("a\0b", 3);

INSTANTIATE_TEST_SUITE_P(
    Conversations, PipeDialogueTest,
    ::testing::Values(
        PipeCase{"WorkedExample", "2\na\nb\nc\nx\nx\nx\n",
                 "Stack of Strings\n"
                 "Enter a max stack size: Creating stack of max size = 2\n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "printStack(50% full, top-down): a, \n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "push(): Warning: stack is full.\n\n"
                 "printStack(100% full, top-down): b, a, \n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "push(): Error: stack is full. Abort\n\n"
                 "printStack(100% full, top-down): b, a, \n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "Popped b\n"
                 "printStack(50% full, top-down): a, \n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "Popped a\n"
                 "printStack(): Stack is empty\n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "Sorry - stack is empty. Please push strings first\n"
                 "printStack(): Stack is empty\n"
                 "Enter any string to push it,  or enter the character 'x' to "
                 "pop (then hit return):"
                 "\n",
                 0},
        PipeCase{"TwoWordsOnOneLineAreTwoTurns", "3\na b\n",
                 kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                     report(66, "b, a, ") + kPrompt + "\n",
                 0},
        PipeCase{"EmptyLinesWriteNothing", "3\n\n\na\n\n",
                 kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{"RestOfCapacityLineIsFirstWord", "3 foo\n",
                 kStart + created(3) + kPrompt + report(33, "foo, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{"CapacityGluedToWord", "3foo\n",
                 kStart + created(3) + kPrompt + report(33, "foo, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{"HexLooksLikeZeroThenWord", "0x10\n",
                 kStart + created(0) + kPrompt + kFullError + kEmpty + kPrompt +
                     "\n",
                 0},
        PipeCase{"CapacityZero", "0\na\nx\n",
                 kStart + created(0) + kPrompt + kFullError + kEmpty + kPrompt +
                     "Sorry - stack is empty. Please push strings first\n" +
                     kEmpty + kPrompt + "\n",
                 0},
        PipeCase{"OnlyLowercaseXAloneIsPop", "5\nX xx x1\n",
                 kStart + created(5) + kPrompt + report(20, "X, ") + kPrompt +
                     report(40, "xx, X, ") + kPrompt +
                     report(60, "x1, xx, X, ") + kPrompt + "\n",
                 0},
        PipeCase{
            "NulAndNonUtf8BytesRoundTrip", "2\n" + kNul + " \xff\xfe\x80\nx\n",
            kStart + created(2) + kPrompt + report(50, kNul + ", ") + kPrompt +
                kFullWarning + report(100, "\xff\xfe\x80, " + kNul + ", ") +
                kPrompt + "Popped \xff\xfe\x80\n" + report(50, kNul + ", ") +
                kPrompt + "\n",
            0},
        PipeCase{"CrLfLineEnds", "2\r\na\r\nx\r\n",
                 kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt +
                     "Popped a\n" + kEmpty + kPrompt + "\n",
                 0},
        PipeCase{"EndOfInputInsideWordTakesWord", "2\nab",
                 kStart + created(2) + kPrompt + report(50, "ab, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{"EndOfInputAfterCapacity", "4",
                 kStart + created(4) + kPrompt + "\n", 0},
        PipeCase{"NoInputKeepsDefaultCapacity", "",
                 kStart + created(10) + kPrompt + "\n", 0},
        PipeCase{"OnlyWhiteSpaceKeepsDefaultCapacity", " \n\t\r\n",
                 kStart + created(10) + kPrompt + "\n", 0}),

    [](const auto& tested) { return std::string(tested.param.name); });

TEST(PipeBulkTest, MillionTurnsMatchModel) {
  std::string input = "16\n";
  const char* words[] = {"x", "a", "bb", "x", "ccc", "dddd"};
  for (int i = 0; i < 1'000'000; ++i) {
    input += words[i % 6];
    input += i % 7 == 0 ? "\n" : " ";
  }
  const Exit r = runWithInput(input);
  const ModelRun expected = modelDialogue(input, physicalMemory());
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(expected.output.size(), r.out.size());
  EXPECT_TRUE(expected.output == r.out) << "outputs differ";
  EXPECT_EQ(0, r.status);
}

TEST(PipeBulkTest, FiftyMegabyteWordRoundTrips) {
  std::string word;
  word.resize(50'000'000, 'w');
  for (std::size_t i = 0; i < word.size(); i += 4099) {
    word[i] = static_cast<char>('a' + i % 26);
  }
  const Exit r = runWithInput("1\n" + word + "\nx\n");
  const std::string expected = kStart + created(1) + kPrompt + kFullWarning +
                               report(100, word + ", ") + kPrompt + "Popped " +
                               word + "\n" + kEmpty + kPrompt + "\n";
  ASSERT_FALSE(r.timedOut);
  EXPECT_TRUE(expected == r.out) << "outputs differ";
  EXPECT_EQ(0, r.status);
}

TEST(PipeBulkTest, TenMillionSlotsAreReserved) {
  const Exit r = runWithInput("10000000\na\n");
  EXPECT_EQ(kStart + created(10'000'000) + kPrompt + report(0, "a, ") +
                kPrompt + "\n",
            r.out);
  EXPECT_EQ(0, r.status);
}

// The largest size is what the memory available at start-up can hold, which
// moves while other programs run: the number named must lie between what
// was available just before and just after, and below physical memory.
TEST(PipeBulkTest, CapacityBeyondAvailableMemoryRefusedAtOnce) {
  const std::uint64_t before = memoryBudget();
  const std::int32_t tooMany = StackArray::largestCapacity(before / 10 * 11);
  if (tooMany == std::numeric_limits<std::int32_t>::max()) {
    GTEST_SKIP() << "every 32-bit capacity fits in this machine's memory";
  }
  const Exit r = runWithInput(std::to_string(tooMany) + "\n");
  const std::uint64_t after = memoryBudget();
  const std::string start = kStart + "Error: the max stack size is too large "
                                     "for this machine's memory. Enter a "
                                     "whole number from 0 to ";
  ASSERT_EQ(start, r.out.substr(0, start.size()));
  ASSERT_EQ(".\n", r.out.substr(r.out.size() - 2));
  const long long named = std::stoll(r.out.substr(start.size()));
  const auto largest = [](std::uint64_t bytes) {
    return static_cast<long long>(StackArray::largestCapacity(bytes));
  };
  EXPECT_LE(largest(std::min(before, after) / 10 * 9), named);
  EXPECT_GE(largest(std::max(before, after) / 10 * 11), named);
  EXPECT_GT(largest(physicalMemory()), named);
  EXPECT_EQ(1, r.status);
  EXPECT_LT(r.seconds, 1.0);
}

// The slots fit in physical memory, but this process may not have them.
TEST(PipeBulkTest, ReservationThatFailsIsRefused) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than that";
  }
  const std::int32_t slots = 100'000'000; // 3.2 GB
  if (slots > StackArray::largestCapacity(physicalMemory())) {
    GTEST_SKIP() << "the size is refused before any reservation here";
  }
  Launch how;
  how.input = std::to_string(slots) + "\na\n";
  how.addressSpace = 1UL << 30;
  const Exit r = runProgram(how);
  EXPECT_EQ(kStart + "Error: the max stack size is too large for the memory "
                     "available now. Enter a smaller number.\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(1, r.status);
}

TEST(PipeBulkTest, WordLargerThanMemoryIsAReadError) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than that";
  }
  Launch how;
  how.input = "2\na\n";
  how.input.resize(100'000'000, 'w');
  how.addressSpace = 64UL << 20;
  const Exit r = runProgram(how);
  EXPECT_EQ(kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt + "\n",
            r.out);
  EXPECT_EQ("stack-of-strings: read error: " +
                std::string(std::strerror(ENOMEM)) + "\n",
            r.err);
  EXPECT_EQ(1, r.status);
}

// Someone else may have left the descriptors non-blocking; the program
// waits for them instead of failing with EAGAIN.
TEST(PipeBulkTest, NonBlockingPipesAreWaitedFor) {
  Launch how;
  how.input = "8\n";
  for (int i = 0; i < 100'000; ++i) {
    how.input += i % 3 == 0 ? "x " : "word ";
  }
  how.nonBlocking = true;
  const Exit r = runProgram(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_TRUE(modelDialogue(how.input, physicalMemory()).output == r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// The stack on its own, created with nothing but a capacity.
TEST(DocumentedUseTest, WritesToStandardOutput) {
  Launch how;
  how.program = DOCUMENTED_USE_PATH;
  const Exit r = runProgram(how);
  EXPECT_EQ(created(3) + report(33, "a, "), r.out);
  EXPECT_EQ(0, r.status);
}

// --- Broken input and output -----------------------------------------------

const std::string kWriteError = "stack-of-strings: write error: ";

TEST(BrokenOutputTest, FullDiskEndsWithOneErrorLine) {
  Launch how;
  how.input = "3\n";
  how.repeatForever = "a\n";
  how.stdoutPath = "/dev/full";
  how.timeoutSeconds = 10;
  const Exit r = runProgram(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(kWriteError + std::strerror(ENOSPC) + "\n", r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_LT(r.seconds, 3.0);
}

TEST(BrokenOutputTest, ClosedPipeWithSigpipeIgnoredEndsWithOneErrorLine) {
  Launch how;
  how.input = "3\n";
  how.repeatForever = "a\n";
  how.stdoutClosed = true;
  how.ignoreSigpipe = true;
  how.timeoutSeconds = 10;
  const Exit r = runProgram(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(kWriteError + std::strerror(EPIPE) + "\n", r.err);
  EXPECT_EQ(1, r.status);
}

TEST(BrokenOutputTest, ClosedPipeWithDefaultSigpipeEndsQuietly) {
  Launch how;
  how.input = "3\n";
  how.repeatForever = "a\n";
  how.stdoutClosed = true;
  how.timeoutSeconds = 10;
  const Exit r = runProgram(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(SIGPIPE, r.signal);
  EXPECT_EQ("", r.err);
}

// A read that fails is not the end of the input: no stack is created for
// a size that was never read, and the prompt's line is ended first.
struct BrokenInputCase {
  const char* name;
  const char* stdinPath; // nullptr: standard input closed
  int error;
};

void PrintTo(const BrokenInputCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenInputTest : public ::testing::TestWithParam<BrokenInputCase> {};

TEST_P(BrokenInputTest, ReadErrorEndsWithOneErrorLine) {
  Launch how;
  how.stdinPath = GetParam().stdinPath;
  how.stdinClosed = how.stdinPath == nullptr;
  const Exit r = runProgram(how);
  EXPECT_EQ(kStart + "\n", r.out);
  EXPECT_EQ("stack-of-strings: read error: " +
                std::string(std::strerror(GetParam().error)) + "\n",
            r.err);
  EXPECT_EQ(1, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenInputTest,
    ::testing::Values(BrokenInputCase{"Directory", "/", EISDIR},
                      BrokenInputCase{"Closed", nullptr, EBADF}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Reading a file while appending to it would never end.
TEST(InputIsOutputTest, RefusedBeforeAnythingIsWritten) {
  char path[] = "/tmp/stack-of-strings-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_LE(0, fd);
  const std::string text = "3\na\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()),
            write(fd, text.data(), text.size()));
  close(fd);
  Launch how;
  how.stdinPath = path;
  how.stdoutPath = path;
  how.stdoutAppends = true;
  // A program that reads its own output would fill the disk.
  how.fileSize = 1 << 20;
  how.timeoutSeconds = 5;
  const Exit r = runProgram(how);
  std::ifstream file(path, std::ios::binary);
  std::string after(text.size() + 1, '\0');
  after.resize(static_cast<std::size_t>(
      file.read(after.data(), static_cast<std::streamsize>(after.size()))
          .gcount()));
  unlink(path);
  EXPECT_EQ("stack-of-strings: input file is output file\n", r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(text, after);
}

// --- Turn by turn, typing only once the program has asked -----------------

struct Step {
  std::string typed;
  std::string reply; // what the program writes after it
};

// Drives the program like a person: it types only after the whole reply so
// far is visible. A flush that is missing shows up as a wait that times out.
class Conversation {
public:
  explicit Conversation(bool onTerminal) : terminal(onTerminal) {
    std::signal(SIGPIPE, SIG_IGN);
    if (terminal) {
      pid = forkpty(&writeFd, nullptr, nullptr, nullptr);
      if (pid == 0) {
        execProgram(false);
      }
      readFd = writeFd;
      return;
    }
    int in[2];
    int out[2];
    EXPECT_EQ(0, pipe(in));
    EXPECT_EQ(0, pipe(out));
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd = 3; fd < 64; ++fd) {
        close(fd);
      }
      execProgram(false);
    }
    close(in[0]);
    close(out[1]);
    writeFd = in[1];
    readFd = out[0];
  }

  ~Conversation() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(readFd);
    if (writeFd != readFd) {
      close(writeFd);
    }
  }

  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // A terminal echoes what is typed and turns each newline into CR LF.
  std::string onScreen(const std::string& text) const {
    if (!terminal) {
      return text;
    }
    std::string shown;
    for (char c : text) {
      shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
  }

  void type(const std::string& text) const {
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              write(writeFd, text.data(), text.size()));
  }

  void endInput() {
    if (terminal) {
      type("\x04");
      return;
    }
    close(writeFd);
    writeFd = -1;
  }

  // Waits until `expected` has arrived after what came before, and compares.
  void expect(const std::string& expected) {
    SCOPED_TRACE("waiting for: " + expected);
    const std::size_t want = seen + expected.size();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (transcript.size() < want && Clock::now() < deadline) {
      pollfd p{readFd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = read(readFd, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      transcript.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(expected, transcript.substr(seen, expected.size()));
    seen = want;
  }

  int exitStatus() {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    pid = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

  const bool terminal;
  std::string transcript;

private:
  std::size_t seen = 0; // how much of the transcript expect() has matched
  pid_t pid = -1;
  int writeFd = -1;
  int readFd = -1;
};

class ConversationTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConversationTest, EachPromptIsShownBeforeTheProgramWaits) {
  Conversation c(GetParam());
  c.expect(c.onScreen(kStart));
  const std::vector<Step> steps = {
      {"2\n", created(2) + kPrompt},
      {"a\n", report(50, "a, ") + kPrompt},
      {"b c\n", kFullWarning + report(100, "b, a, ") + kPrompt + kFullError +
                    report(100, "b, a, ") + kPrompt},
      {"\n", ""},
      {"x\n", "Popped b\n" + report(50, "a, ") + kPrompt},
      {"x\n", "Popped a\n" + kEmpty + kPrompt},
      {"x\n", "Sorry - stack is empty. Please push strings first\n" + kEmpty +
                  kPrompt},
  };
  std::string screen = c.onScreen(kStart);
  for (const Step& step : steps) {
    c.type(step.typed);
    const std::string shown =
        c.onScreen((c.terminal ? step.typed : "") + step.reply);
    c.expect(shown);
    screen += shown;
  }
  c.endInput();
  c.expect(c.onScreen("\n"));
  EXPECT_EQ(0, c.exitStatus());
  EXPECT_EQ(screen + c.onScreen("\n"), c.transcript);
}

TEST_P(ConversationTest, WordUnfinishedAtEndOfInputIsTaken) {
  Conversation c(GetParam());
  c.expect(c.onScreen(kStart));
  c.type("1\n");
  c.expect(c.onScreen((c.terminal ? "1\n" : "") + created(1) + kPrompt));
  c.type("ab");
  // On a terminal Ctrl-D after "ab" only hands the two letters over; the
  // word ends with the second one, which is the end of input.
  if (c.terminal) {
    c.endInput();
    c.expect("ab");
  }
  c.endInput();
  c.expect(c.onScreen(kFullWarning + report(100, "ab, ") + kPrompt + "\n"));
  EXPECT_EQ(0, c.exitStatus());
}

INSTANTIATE_TEST_SUITE_P(Channels, ConversationTest,
                         ::testing::Values(false, true),
                         [](const auto& tested) {
                           return std::string(tested.param ? "Terminal"
                                                           : "Pipes");
                         });

} // namespace
