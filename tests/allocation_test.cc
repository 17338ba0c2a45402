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

// Allocations made by a dialogue of `turns` words of up to 15 bytes, pushes
// and pops mixed, after the input is in memory.
long allocationsFor(int turns) {
  std::string input = "8\n";
  const char* words[] = {"x", "fifteen-bytes-1", "a", "x", "bb", "x", "ccc"};
  for (int i = 0; i < turns; ++i) {
    input += words[i % 7];
    input += ' ';
  }
  std::istringstream in(input);
  NullBuf sink;
  std::ostream out(&sink);
  const long before = allocationCount();
  EXPECT_EQ(0, runDialogue(in, out, 1 << 20));
  return allocationCount() - before;
}

TEST(AllocationTest, NoneGrowWithTheNumberOfTurns) {
  EXPECT_EQ(allocationsFor(100), allocationsFor(100'000));
}

} // namespace
