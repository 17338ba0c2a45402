// The real binary at a real pseudo-terminal and through pipes, answered
// only once it has asked, as a person would. The Windows program, under
// wine, has a real console there: wine's, which draws the screen with
// escapes of its own, so its screen is compared with the Linux program's.
#include "child_process.h"
#include "deadline.h"
#include "screen.h"
#include "skips.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {
namespace {

struct Step {
  std::string typed;
  std::string reply; // what the program writes after it
};

// Drives the program like a person: it types only after the whole reply so
// far is visible.
class Conversation {
public:
  explicit Conversation(bool onTerminal)
      : terminal(onTerminal),
        console(onTerminal && windowsProgram() != nullptr) {
    if (terminal) {
      pid = spawnOnTerminal(kProgramUnderTest, writeFd);
      readFd = writeFd;
      return;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    EXPECT_EQ(0, pipe2(in, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
    pid = spawnProgram(kProgramUnderTest, in[0], out[1]);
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

  // Enter is a carriage return, which a Linux terminal turns into a line
  // feed and Windows's console reads as CR LF.
  void type(const std::string& text) const {
    std::string keys = text;
    if (console) {
      std::replace(keys.begin(), keys.end(), '\n', '\r');
      awaitConsole();
    }
    ASSERT_EQ(static_cast<ssize_t>(keys.size()),
              write(writeFd, keys.data(), keys.size()));
  }

  // Ctrl-C, which ends a Windows program at its console.
  void interrupt() const { type("\x03"); }

  void endInput() {
    if (terminal) {
      type("\x04");
      return;
    }
    close(writeFd);
    writeFd = -1;
  }

  // Waits until `expected` has arrived after what came before, and compares.
  // A missing flush shows up here as output that never comes.
  void expect(const std::string& expected) {
    if (console) {
      expectOnScreen(expected);
      return;
    }
    const std::size_t want = seen + expected.size();
    readUntil(readFd, transcript, want, Clock::now() + scaledWait(5));
    if (transcript.size() < want) {
      ADD_FAILURE() << "the program, " << describeChild(pid)
                    << ", did not write what the test waited for: " << expected;
    }
    EXPECT_EQ(expected, transcript.substr(seen, expected.size()));
    seen = want;
  }

  int exitStatus(const char* end = "the program to end at the end of its "
                                   "input") {
    Outcome ended;
    waitForChild(pid, Clock::now() + scaledWait(5), end, ended);
    pid = -1;
    return ended.status;
  }

  // Whether what has arrived shows the screen that `shown` would.
  [[nodiscard]] bool showsAsScreen(const std::string& shown) const {
    return screenOf(transcript) == screenOf(shown);
  }

  const bool terminal;
  const bool console; // the Windows program's, under wine
  std::string transcript;

private:
  // Wine's console takes the terminal over (out of its line discipline)
  // only once the program's first read has begun, a moment after the
  // prompt is shown: keys typed before then would reach the terminal's
  // line discipline, not the console.
  void awaitConsole() const {
    const auto deadline = Clock::now() + scaledWait(5);
    termios mode{};
    while (tcgetattr(writeFd, &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0u, mode.c_lflag & ICANON)
        << "wine's console never took the terminal over";
  }

  // At a console: waits until the screen shows what `expected` adds to
  // what came before, and compares the screens.
  void expectOnScreen(const std::string& expected) {
    shownSoFar += expected;
    const auto deadline = Clock::now() + scaledWait(5);
    while (!showsAsScreen(shownSoFar) && Clock::now() < deadline) {
      readUntil(
          readFd, transcript, transcript.size() + 1,
          std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    }
    EXPECT_EQ(screenOf(shownSoFar), screenOf(transcript))
        << "the program, " << describeChild(pid)
        << ", did not show what the test waited for: " << expected;
  }

  std::string shownSoFar; // at a console, the screen's bytes as Linux's
  std::size_t seen = 0;   // how much of the transcript expect() has matched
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
      {"x\n", popped("b") + report(50, "a, ") + kPrompt},
      {"x\n", popped("a") + kEmpty + kPrompt},
      {"x\n", kApology + kEmpty + kPrompt},
  };
  std::string screen = c.onScreen(kStart);
  for (const Step& step : steps) {
    c.type(step.typed);
    const std::string shown =
        c.onScreen((c.terminal ? step.typed : "") + step.reply);
    c.expect(shown);
    screen += shown;
  }
  // Wine's console keeps no end of input (see below): Ctrl-C ends the
  // program there, with nothing more on the screen.
  if (c.console) {
    c.interrupt();
    c.exitStatus("the program to end at Ctrl-C");
    EXPECT_TRUE(c.showsAsScreen(screen)) << screenOf(c.transcript);
    return;
  }
  c.endInput();
  c.expect(c.onScreen("\n"));
  EXPECT_EQ(0, c.exitStatus());
  EXPECT_EQ(screen + c.onScreen("\n"), c.transcript);
}

TEST_P(ConversationTest, WordUnfinishedAtEndOfInputIsTaken) {
  if (GetParam() && windowsProgram() != nullptr) {
    GTEST_SKIP() << "wine's console drops Ctrl-Z, the end of input a console "
                    "has, before any read sees it: the read of no bytes it "
                    "gives on Windows is tested at the read "
                    "(HandleWordSourceTest.AReadOfNoBytesIsTheEnd)";
  }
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

// At a terminal, standard output and standard error share the screen: the
// message about a failed read must start a line of its own, after the
// prompt that was waiting.
TEST(TerminalTest, ReadErrorStartsALineOfItsOwn) {
  const int directory = open("/", O_RDONLY | O_CLOEXEC);
  int terminal = -1;
  // Reading a directory fails with EISDIR.
  const pid_t pid = spawnOnTerminal(kProgramUnderTest, terminal, directory);
  close(directory);
  ASSERT_LE(0, pid);
  std::string screen;
  // Everything, until the program ends and the terminal reads nothing more.
  readUntil(terminal, screen, std::string::npos, Clock::now() + scaledWait(5));
  Outcome ended;
  waitForChild(pid, Clock::now() + scaledWait(5),
               "the program to end after the read error", ended);
  close(terminal);
  const std::string error = errorLine("read error", EISDIR);
  const std::string expected =
      "Stack of Strings\r\nEnter a max stack size: \r\n" +
      error.substr(0, error.size() - 1) + "\r\n";
  // A console, the Windows program's, is compared by what it shows.
  const bool console = windowsProgram() != nullptr;
  EXPECT_EQ(console ? screenOf(expected) : expected,
            console ? screenOf(screen) : screen);
  EXPECT_EQ(1, ended.status);
}

} // namespace
} // namespace stack_of_strings
