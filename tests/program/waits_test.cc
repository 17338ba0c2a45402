// How the program waits for input and writes its output: idle input
// costs no processor time, and bursts cost few writes.
#include "case_name.h"
#include "deadline.h"
#include "dialogue_model.h"
#include "launch.h"
#include "scratch_file.h"
#include "skips.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace stack_of_strings {
namespace {

// Standard input left non-blocking and empty for a while: the program waits
// in poll() rather than failing with EAGAIN or spinning on it, whatever
// its output is: a pipe, which is watched for a reader who leaves, or a
// file or a terminal, which are not.
struct IdleCase : Named {
  Into output;
};

class IdleInputTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleInputTest, EmptyNonBlockingInputCostsNoCpu) {
  if (GetParam().output == Into::Terminal) {
    SKIP_WHERE_UNCHECKED(Subject::Terminal);
  }
  const ScratchFile file;
  Launch how;
  how.input = "2 a x";
  how.nonBlocking = true;
  how.inputDelayMs = 1000;
  how.writeTo(file.path, GetParam().output);
  const Outcome r = launch(how);
  EXPECT_EQ(pushedAndPopped(),
            GetParam().output == Into::File ? file.contents() : r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_LT(r.cpuSeconds, 0.25) << "over " << r.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Outputs, IdleInputTest,
                         ::testing::Values(IdleCase{{"Pipe"}, Into::Pipe},
                                           IdleCase{{"File"}, Into::File},
                                           IdleCase{{"Terminal"},
                                                    Into::Terminal}),
                         caseName);

// A poll that fails (here: more descriptors asked than the limit allows,
// EINVAL) says nothing of the output's reader: the read that follows says
// what the input has, and the run goes on.
TEST(PollFailureTest, IsNotAReaderWhoLeft) {
  SKIP_WHERE_UNCHECKED(Subject::Descriptors);
  int in[2];
  int out[2];
  ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  const pid_t pid = spawnProgram(kProgramUnderTest, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  std::string shown;
  const auto deadline = Clock::now() + scaledWait(5);
  readUntil(out[0], shown, kStart.size(), deadline);
  // It waits in poll() for the size now; from the next poll on, watching
  // two descriptors is more than it may have.
  // The soft limit alone, so that it can be given back unprivileged.
  rlimit before{};
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, nullptr, &before));
  const rlimit one{1, before.rlim_max};
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &one, nullptr))
      << std::strerror(errno);
  const std::string typed = "2 a x ";
  EXPECT_EQ(static_cast<ssize_t>(typed.size()),
            write(in[1], typed.data(), typed.size()));
  readUntil(out[0], shown, pushedAndPopped().size() - 1, deadline);
  // Once the poll has failed, the read waits: then the limit goes back,
  // for whatever the program opens on its way out (a sanitizer's report).
  while (describeChild(pid).rfind("blocked in read", 0) != 0 &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &before, nullptr))
      << std::strerror(errno);
  close(in[1]);
  readUntil(out[0], shown, std::string::npos, deadline);
  close(out[0]);
  Outcome ended;
  waitForChild(pid, deadline, "the program to end with its input", ended);
  EXPECT_EQ(pushedAndPopped(), shown);
  EXPECT_EQ(0, ended.signal);
  EXPECT_EQ(0, ended.status);
}

// Turns that arrive in one piece are answered in a few large writes: the
// output is written when its buffer is full and before the program waits,
// not at every line end. And reports longer than the room left in the
// output buffer top it up before it is handed on: a bulk run of reports
// makes about as few writes as its bytes fill buffers, whatever the pieces
// of the reports.
std::string burstOfTurns() {
  std::string input = "8\n";
  for (int i = 0; i < 3000; ++i) {
    input += i % 3 == 2 ? "x\n" : "word\n";
  }
  return input;
}

std::string longReports() {
  const int words = 1000;
  std::string input = std::to_string(words) + "\n";
  for (int i = 0; i < words; ++i) {
    input += std::string(20, static_cast<char>('a' + i % 26)) + "\n";
  }
  for (int i = 0; i < words; ++i) {
    input += "x\n";
  }
  return input;
}

struct BulkCase : Named {
  std::string (*input)();
};

class WaitingTest : public ::testing::TestWithParam<BulkCase> {};

TEST_P(WaitingTest, AWriteAFullBuffer) {
  Launch how;
  how.input = GetParam().input();
  how.inputBeforeStart = true;
  how.into = Into::Socket;
  const Outcome r = launch(how);
  EXPECT_EQ(modelDialogue(how.input).output, r.out);
  EXPECT_EQ(0, r.status);
  // The greeting before the first read, a write per full buffer, and the
  // rest before the read that finds the end of input.
  const std::size_t buffers = r.out.size() / (64 * 1024UL);
  EXPECT_LE(r.records, static_cast<int>(buffers) + 3)
      << r.out.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WaitingTest,
    ::testing::Values(BulkCase{{"BurstOfTurns"}, burstOfTurns},
                      BulkCase{{"LongReports"}, longReports}),
    caseName);

} // namespace
} // namespace stack_of_strings
