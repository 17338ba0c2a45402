// The real binary, driven through real pipes.
#include "child_process.h"
#include "dialogue_model.h"
#include "memory_budget.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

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
  const Outcome r = runWithInput(c.input);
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
  Launch how;
  how.input = input;
  how.deadlineSeconds = 10; // a million turns take a while under sanitizers
  const Outcome r = runProgram(how);
  const ModelRun expected = modelDialogue(input, physicalMemory());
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
  Launch how;
  how.input = "1\n" + word + "\nx\n";
  how.deadlineSeconds = 10;
  const Outcome r = runProgram(how);
  const std::string expected = kStart + created(1) + kPrompt + kFullWarning +
                               report(100, word + ", ") + kPrompt + "Popped " +
                               word + "\n" + kEmpty + kPrompt + "\n";
  EXPECT_TRUE(expected == r.out) << "outputs differ";
  EXPECT_EQ(0, r.status);
}

TEST(PipeBulkTest, TenMillionSlotsAreReserved) {
  const Outcome r = runWithInput("10000000\na\n");
  EXPECT_EQ(kStart + created(10'000'000) + kPrompt + report(0, "a, ") +
                kPrompt + "\n",
            r.out);
  EXPECT_EQ(0, r.status);
}

// The largest size is what the memory available at start-up can hold, which
// moves while other programs run: the number named must lie between what
// was available just before and just after, and below physical memory.
TEST(PipeBulkTest, CapacityBeyondAvailableMemoryRefusedAtOnce) {
  const std::uint64_t before = memoryBudget().bytes();
  const long long tooMany = modelLargestCapacity(before / 10 * 11);
  if (tooMany == std::numeric_limits<std::int32_t>::max()) {
    GTEST_SKIP() << "every 32-bit capacity fits in this machine's memory";
  }
  const Outcome r = runWithInput(std::to_string(tooMany) + "\n");
  const std::uint64_t after = memoryBudget().bytes();
  const std::string start = kStart + "Error: the max stack size is too large "
                                     "for this machine's memory. Enter a "
                                     "whole number from 0 to ";
  ASSERT_EQ(start, r.out.substr(0, start.size()));
  ASSERT_EQ(".\n", r.out.substr(r.out.size() - 2));
  const long long named = std::stoll(r.out.substr(start.size()));
  const auto largest = [](std::uint64_t bytes) {
    return modelLargestCapacity(bytes);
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
  if (slots > modelLargestCapacity(physicalMemory())) {
    GTEST_SKIP() << "the size is refused before any reservation here";
  }
  Launch how;
  how.input = std::to_string(slots) + "\na\n";
  how.addressSpace = 1UL << 30;
  const Outcome r = runProgram(how);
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
  const Outcome r = runProgram(how);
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
  const Outcome r = runProgram(how);
  EXPECT_TRUE(modelDialogue(how.input, physicalMemory()).output == r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// The stack on its own, created with nothing but a capacity.
TEST(DocumentedUseTest, WritesToStandardOutput) {
  Launch how;
  how.program = DOCUMENTED_USE_PATH;
  const Outcome r = runProgram(how);
  EXPECT_EQ(created(3) + report(33, "a, "), r.out);
  EXPECT_EQ(0, r.status);
}

// --- Waiting and writing --------------------------------------------------

// Standard input left non-blocking and empty for a while: the program waits
// in poll() rather than failing with EAGAIN or spinning on it.
TEST(WaitingTest, EmptyNonBlockingInputCostsNoCpu) {
  Launch how;
  how.input = "2 a x";
  how.nonBlocking = true;
  how.inputDelayMs = 1000;
  const Outcome r = runProgram(how);
  EXPECT_EQ(kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt +
                "Popped a\n" + kEmpty + kPrompt + "\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_LT(r.cpuSeconds, 0.25) << "over " << r.seconds << " s";
}

// Turns that arrive in one piece are answered in a few large writes: the
// output is written when its buffer is full and before the program waits,
// not at every line end.
TEST(WaitingTest, BurstOfTurnsCostsFewWrites) {
  Launch how;
  how.input = "8\n";
  for (int i = 0; i < 3000; ++i) {
    how.input += i % 3 == 2 ? "x\n" : "word\n";
  }
  how.inputBeforeStart = true;
  how.countWrites = true;
  const Outcome r = runProgram(how);
  EXPECT_EQ(modelDialogue(how.input, 1 << 20).output, r.out);
  // The greeting before the first read, a write per full buffer, and the
  // rest before the read that finds the end of input.
  const std::size_t buffers = r.out.size() / (64 * 1024UL);
  EXPECT_LE(r.writes, static_cast<int>(buffers) + 3)
      << r.out.size() << " bytes";
  EXPECT_EQ(0, r.status);
}

// --- Broken input and output -----------------------------------------------

struct BrokenOutputCase {
  const char* name;
  const char* stdoutPath;
  bool closedBeforeStart;
  std::size_t closedAfterBytes;
  bool ignoreSigpipe;
  int error; // the errno reported, or 0 for an end by SIGPIPE
};

void PrintTo(const BrokenOutputCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenOutputTest : public ::testing::TestWithParam<BrokenOutputCase> {};

// Output that nobody can see ends the run at once with one line, even while
// the input stays open and idle: nothing waits for input nobody will send.
TEST_P(BrokenOutputTest, EndsAtOnceWithOneLine) {
  const BrokenOutputCase& c = GetParam();
  Launch how;
  how.input = "3\n";
  for (int i = 0; i < 20'000; ++i) {
    how.input += "word\n";
  }
  how.inputStaysOpen = true;
  how.stdoutPath = c.stdoutPath;
  how.stdoutClosed = c.closedBeforeStart;
  how.outputReadLimit = c.closedAfterBytes;
  how.ignoreSigpipe = c.ignoreSigpipe;
  const Outcome r = runProgram(how);
  EXPECT_LT(r.seconds, 3.0);
  if (c.error == 0) {
    EXPECT_EQ(SIGPIPE, r.signal);
    EXPECT_EQ("", r.err);
    return;
  }
  EXPECT_EQ("stack-of-strings: write error: " +
                std::string(std::strerror(c.error)) + "\n",
            r.err);
  EXPECT_EQ(1, r.status);
}

constexpr std::size_t kAll = std::string::npos;

INSTANTIATE_TEST_SUITE_P(
    Outputs, BrokenOutputTest,
    ::testing::Values(BrokenOutputCase{"FullDisk", "/dev/full", false, kAll,
                                       false, ENOSPC},
                      BrokenOutputCase{"ClosedPipeSigpipeIgnored", nullptr,
                                       true, kAll, true, EPIPE},
                      BrokenOutputCase{"ClosedPipeDefaultSigpipe", nullptr,
                                       true, kAll, false, 0},
                      BrokenOutputCase{"PipeClosedMidRun", nullptr, false,
                                       100'000, true, EPIPE}),
    [](const auto& tested) { return std::string(tested.param.name); });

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
  const Outcome r = runProgram(how);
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
  const Outcome r = runProgram(how);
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

} // namespace
