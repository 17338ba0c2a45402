// Counts heap allocations across whole dialogues.
#include "counting_new.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class NullBuf : public std::streambuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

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
  std::istringstream in(input);
  NullBuf sink;
  std::ostream out(&sink);
  const long before = allocationCount();
  EXPECT_EQ(0, runDialogue(in, out, 1ULL << 40));
  return allocationCount() - before;
}

struct WordCase {
  const char* name;
  std::size_t wordBytes;
  int turns;
  long mostPerTurn;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.name;
}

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
    ::testing::Values(WordCase{"Short", 15, 100'000, 0},
                      WordCase{"HundredBytes", 100, 10'000, 1},
                      WordCase{"Megabyte", 1 << 20, 40, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
