// Counts heap allocations and bytes across whole dialogues.
#include "counting_new.h"
#include "dialogue.h"
#include "rendered_entries.h"
#include "stack_array.h"

#include "case_name.h"
#include "fakes.h"
#include "memory_rule.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// Allocations made by a dialogue of `turns` turns of words of
// `wordBytes` bytes, two pushes and two pops in turn, after the input is
// in memory.
long allocationsFor(std::size_t wordBytes, int turns) {
  std::string input = "4\n";
  const std::string words[] = {std::string(wordBytes, 'a'),
                               std::string(wordBytes, 'b'), "x", "x"};
  for (int i = 0; i < turns; ++i) {
    input += words[i % 4];
    input += ' ';
  }
  DiscardOutput out;
  PieceInput in(input, &out);
  const long before = allocationCount();
  EXPECT_EQ(RunEnd{RunEnd::How::InputEnded},
            runDialogue(in, out, MemoryBudget(1ULL << 40)));
  return allocationCount() - before;
}

struct WordCase : Named {
  std::size_t wordBytes;
  int turns;
  long mostPerTurn;
};

class AllocationTest : public ::testing::TestWithParam<WordCase> {};

// Storage is kept from turn to turn: a short word costs no allocation at
// all, a long one at most one (the copy that push takes, or the copy that
// pop hands out), however many turns there are.
TEST_P(AllocationTest, PerTurnAtMost) {
  const WordCase& c = GetParam();
  const long some = allocationsFor(c.wordBytes, c.turns);
  const long twice = allocationsFor(c.wordBytes, 2 * c.turns);
  EXPECT_LE(twice - some, c.mostPerTurn * c.turns)
      << some << " allocations for " << c.turns << " turns, " << twice
      << " for twice as many";
}

INSTANTIATE_TEST_SUITE_P(
    Words, AllocationTest,
    ::testing::Values(WordCase{{"Short"}, inlineBytes(), 100'000, 0},
                      WordCase{{"HundredBytes"}, 100, 10'000, 1},
                      WordCase{{"Megabyte"}, 1 << 20, 40, 1}),
    caseName);

// The most the heap grows while `input` is the dialogue's, with a budget
// that leaves `text` bytes for text once the stack of one slot is made:
// 64 KiB and a slot by the README's rule.
std::size_t peakFor(const std::string& input, std::uint64_t text, RunEnd& end) {
  DiscardOutput out;
  PieceInput in(input, &out);
  const std::size_t before = bytesInUse();
  resetPeakBytes();
  const std::uint64_t oneSlot = kStackOwnBytes + slotBytes();
  end = runDialogue(in, out, MemoryBudget(oneSlot + text));
  return peakBytes() - before;
}

constexpr std::size_t kWord = 1'000'000;

// A long word's push and pop, with a budget whose third just holds it: the
// word as read, its slot and the copies push and pop make stay within what
// the budget gave them, growth included.
TEST(HeapPeakTest, LongWordPushedAndPoppedStaysWithinTheBudget) {
  const std::uint64_t text = MemoryBudget::kTextCopies * (kWord + kWord / 10);
  RunEnd end{};
  const std::size_t peak =
      peakFor("1\n" + std::string(kWord, 'w') + " x\n", text, end);
  EXPECT_EQ(RunEnd{RunEnd::How::InputEnded}, end);
  EXPECT_LE(peak, text);
  EXPECT_LE(2 * kWord, peak) << "the word and its slot were not both there";
}

// A word without end is refused once it reaches its limit, and while it
// grows, its old and new storage together never take more than the
// word's share: twice its limit.
TEST(HeapPeakTest, EndlessWordStopsAtItsLimit) {
  const std::uint64_t text = MemoryBudget::kTextCopies * kWord;
  RunEnd end{};
  const std::size_t peak =
      peakFor("1\n" + std::string(10 * kWord, 'w'), text, end);
  EXPECT_EQ((RunEnd{RunEnd::How::WordTooLong, ENOMEM}), end);
  EXPECT_LE(peak, 2 * kWord);
}

// A stack filled to the top with short strings needs nothing more,
// whatever was pushed and popped before them, even where the report may
// not grow: the longer strings' entries never take the room the slots
// reserve for the short ones', and where each string written from its
// slot stands is kept in that room too.
struct BeforeCase : Named {
  std::size_t wordBytes; // of the words pushed first
  bool poppedOnce;       // all of them popped and pushed again
};

class FullOfShortTest : public ::testing::TestWithParam<BeforeCase> {};

TEST_P(FullOfShortTest, NeedsNothingMore) {
  const BeforeCase& c = GetParam();
  constexpr std::int32_t kSlots = 4000;
  DiscardOutput out;
  StackArray stack(kSlots, out,
                   [](const StackCost&, std::size_t) { return false; });
  // As many as the whole reservation would hold, and a few more, but
  // leaving half the stack to fill.
  const std::size_t first = std::min<std::size_t>(
      kSlots / 2, kSlots * (inlineBytes() + 2) / (c.wordBytes + 2) + 10);
  const std::string word(c.wordBytes, 'L');
  for (int round = 0; round < (c.poppedOnce ? 2 : 1); ++round) {
    for (std::size_t i = 0; i < first; ++i) {
      stack.push(word);
    }
    stack.printStack();
    if (c.poppedOnce && round == 0) {
      for (std::size_t i = 0; i < first; ++i) {
        stack.pop();
      }
    }
  }
  const long before = allocationCount();
  while (stack.getSize() < kSlots) {
    stack.push("s");
  }
  stack.printStack();
  EXPECT_EQ(0, allocationCount() - before);
}

INSTANTIATE_TEST_SUITE_P(
    Before, FullOfShortTest,
    ::testing::Values(BeforeCase{{"Empty"}, 0, false},
                      BeforeCase{{"LongestShort"}, inlineBytes(), false},
                      BeforeCase{{"ShortestStored"}, inlineBytes() + 1, false},
                      BeforeCase{{"LongestRendered"}, 255, false},
                      BeforeCase{{"LongestRenderedPoppedAndPushed"}, 255, true},
                      BeforeCase{{"WrittenFromTheirSlots"}, 300, false}),
    caseName);

// Whichever allocation of a run fails, the run ends there with the line in
// progress ended: before it, everything is what the run without the
// failure wrote. Failing the stack's reservations refuses the size;
// failing a block for the report's entries changes nothing that is
// written; failing anything else is out of memory.
TEST(FailedAllocationTest, EndsTheLineInProgress) {
  const std::string input =
      "2 " + std::string(100, 'a') + " b x " + std::string(300, 'c') + " x x";
  std::string whole;
  long allocations = 0;
  {
    StringOutput out(kBufferBytes, 1 << 20);
    PieceInput in(input, &out);
    const long before = allocationCount();
    runDialogue(in, out, MemoryBudget(1ULL << 40));
    allocations = allocationCount() - before;
    whole = out.text();
  }
  ASSERT_LT(3, allocations);
  for (long n = 0; n < allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                 std::to_string(allocations) + " fails");
    // Its storage reserved beforehand, so that keeping the output
    // allocates nothing: only the dialogue's allocations fail.
    StringOutput out(kBufferBytes, 1 << 20);
    PieceInput in(input, &out);
    failAllocationAfter(n);
    const RunEnd end = runDialogue(in, out, MemoryBudget(1ULL << 40));
    failAllocationAfter(-1);
    const std::string& text = out.text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back()) << text;
    if (end.how == RunEnd::How::MaxSizeRefused) {
      // The slots, their report's entries, and where those are.
      EXPECT_GE(2, n) << "only the reservations refuse the size";
      EXPECT_EQ(kStart + kNotNow, text);
      continue;
    }
    if (end.how == RunEnd::How::InputEnded) {
      EXPECT_EQ(whole, text) << "a block the report did without";
      continue;
    }
    EXPECT_EQ(RunEnd{RunEnd::How::OutOfMemory}, end);
    const std::string before = text.substr(0, text.size() - 1);
    EXPECT_EQ(whole.substr(0, before.size()), before);
    // Nothing of the turn's line is written before what it needs is had:
    // a pop whose copy fails is no empty string popped.
    EXPECT_TRUE(before.ends_with(kPrompt)) << text;
  }
}

// The report's blocks are the one allocation a run does without: where
// every one of them fails, the strings are written from their slots and
// the output is what it is with them, byte for byte.
TEST(FailedAllocationTest, BlocksTheReportDoesWithout) {
  std::string input = "900 ";
  for (int i = 0; i < 800; ++i) {
    input += std::string(100 + static_cast<std::size_t>(i % 150),
                         static_cast<char>('a' + i % 26));
    input += i % 9 == 0 ? " x " : " ";
  }
  const auto run = [&](bool failBlocks) {
    StringOutput out(kBufferBytes, 64 << 20);
    PieceInput in(input, &out);
    // Made by now: the buffers are as large as a block.
    failAllocationsOfSize(failBlocks ? RenderedEntries::kBlockBytes : 0);
    const RunEnd end = runDialogue(in, out, MemoryBudget(1ULL << 40));
    failAllocationsOfSize(0);
    EXPECT_EQ(RunEnd{RunEnd::How::InputEnded}, end);
    return out.text();
  };
  const std::string whole = run(false);
  const std::string without = run(true);
  EXPECT_EQ(whole.size(), without.size());
  EXPECT_TRUE(whole == without) << "the outputs differ";
}

} // namespace
} // namespace stack_of_strings
