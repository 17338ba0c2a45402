#include "stack_array.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

class StackArrayTest : public ::testing::Test {
protected:
  // What the stack has written since the last call.
  std::string written() {
    std::string text = out.str();
    out.str("");
    return text;
  }

  std::ostringstream out;
};

struct ReportCase {
  const char* name;
  std::int32_t capacity;
  std::vector<std::string> pushed;
  std::string expected; // everything after the creation line
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class StackReportTest : public StackArrayTest,
                        public ::testing::WithParamInterface<ReportCase> {};

TEST_P(StackReportTest, PushesThenReport) {
  const ReportCase& c = GetParam();
  StackArray stack(c.capacity, out);
  EXPECT_EQ("Creating stack of max size = " + std::to_string(c.capacity) + "\n",
            written());
  for (const std::string& word : c.pushed) {
    stack.push(word);
  }
  stack.printStack();
  EXPECT_EQ(c.expected, written());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackReportTest,
    ::testing::Values(
        ReportCase{"Empty", 5, {}, "printStack(): Stack is empty\n"},
        ReportCase{"OneOfThreeIs33",
                   3,
                   {"a"},
                   "printStack(33% full, top-down): a, \n"},
        ReportCase{"TwoOfThreeIs66",
                   3,
                   {"a", "b"},
                   "printStack(66% full, top-down): b, a, \n"},
        ReportCase{"TopDownOrder",
                   5,
                   {"a", "b", "c"},
                   "printStack(60% full, top-down): c, b, a, \n"},
        ReportCase{"FillingPushWarns",
                   1,
                   {"a"},
                   "push(): Warning: stack is full.\n\n"
                   "printStack(100% full, top-down): a, \n"},
        ReportCase{"PushOntoFullRefused",
                   1,
                   {"a", "b"},
                   "push(): Warning: stack is full.\n\n"
                   "push(): Error: stack is full. Abort\n\n"
                   "printStack(100% full, top-down): a, \n"},
        ReportCase{"CapacityZeroStoresNothing",
                   0,
                   {"a", "b"},
                   "push(): Error: stack is full. Abort\n\n"
                   "push(): Error: stack is full. Abort\n\n"
                   "printStack(): Stack is empty\n"},
        ReportCase{"EmptyStringCountsAndShowsAsNothing",
                   4,
                   {"a", ""},
                   "printStack(50% full, top-down): , a, \n"},
        ReportCase{"BytesKeptAsTheyAre",
                   2,
                   {std::string("a\0b", 3), "\xff\xfe"},
                   "push(): Warning: stack is full.\n\n"
                   "printStack(100% full, top-down): \xff\xfe, " +
                       std::string("a\0b", 3) + ", \n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(LargestCapacityTest, SlotsOfOneStringEach) {
  constexpr std::uint64_t kSlot = sizeof(std::string);
  EXPECT_EQ(0, StackArray::largestCapacity(0));
  EXPECT_EQ(0, StackArray::largestCapacity(kSlot - 1));
  EXPECT_EQ(100, StackArray::largestCapacity(100 * kSlot));
  EXPECT_EQ(99, StackArray::largestCapacity(100 * kSlot - 1));
  EXPECT_EQ(2147483647, StackArray::largestCapacity(2147483648ULL * kSlot));
  EXPECT_EQ(2147483647, StackArray::largestCapacity(UINT64_MAX));
}

TEST_F(StackArrayTest, RefusedPushLeavesReportIdentical) {
  StackArray stack(2, out);
  stack.push("a");
  stack.push("b");
  written();
  stack.printStack();
  const std::string before = written();
  stack.push("c");
  EXPECT_EQ("push(): Error: stack is full. Abort\n\n", written());
  stack.printStack();
  EXPECT_EQ(before, written());
}

TEST_F(StackArrayTest, PopReturnsTopAndPushReusesFreedSlot) {
  StackArray stack(3, out);
  stack.push("a");
  stack.push("old");
  written();
  EXPECT_EQ("old", stack.pop());
  EXPECT_EQ("", written());
  stack.push("new");
  stack.printStack();
  EXPECT_EQ("printStack(66% full, top-down): new, a, \n", written());
}

TEST_F(StackArrayTest, PopOnEmptyReturnsEmptyStringWithMessage) {
  StackArray stack(0, out);
  written();
  EXPECT_TRUE(stack.isEmpty());
  EXPECT_EQ("", stack.pop());
  EXPECT_EQ("pop(): Stack is empty. Abort\n", written());
  EXPECT_TRUE(stack.isEmpty());
  EXPECT_EQ(0, stack.getSize());
}

TEST_F(StackArrayTest, GetSizeCountsHeldStrings) {
  StackArray stack(2, out);
  stack.push("a");
  stack.push("b");
  stack.push("c");
  EXPECT_EQ(2, stack.getSize());
  stack.pop();
  EXPECT_EQ(1, stack.getSize());
}

// Reports come from a copy of the entries kept beside the slots while it
// fits in its limit, and from the slots themselves once it does not.
TEST_F(StackArrayTest, ReportsStayExactAcrossLargeText) {
  const std::string big(RenderedEntries::kLimit, 'B');
  StackArray stack(4, out);
  const auto reportAfter = [&](auto&& operation) {
    operation();
    written();
    stack.printStack();
    return written();
  };
  EXPECT_EQ("printStack(25% full, top-down): a, \n",
            reportAfter([&] { stack.push("a"); }));
  EXPECT_EQ("printStack(50% full, top-down): " + big + ", a, \n",
            reportAfter([&] { stack.push(big); }));
  EXPECT_EQ("printStack(75% full, top-down): b, " + big + ", a, \n",
            reportAfter([&] { stack.push("b"); }));
  EXPECT_EQ("printStack(50% full, top-down): " + big + ", a, \n",
            reportAfter([&] { stack.pop(); }));
  EXPECT_EQ("printStack(25% full, top-down): a, \n",
            reportAfter([&] { EXPECT_EQ(big, stack.pop()); }));
  EXPECT_EQ("printStack(25% full, top-down): c, \n", reportAfter([&] {
              stack.pop();
              stack.push("c");
            }));
  EXPECT_EQ("printStack(50% full, top-down): d, c, \n",
            reportAfter([&] { stack.push("d"); }));
}

// "w" + std::to_string(i) would read more naturally, but g++ 12 at -O3
// takes that operator+ for an overlapping copy (-Wrestrict).
std::string numbered(int i) {
  return std::to_string(i).insert(0, 1, 'w');
}

TEST_F(StackArrayTest, MillionSlotsFilledAndEmptiedInOrder) {
  constexpr int kCount = 1'000'000;
  StackArray stack(kCount, out);
  for (int i = 0; i < kCount; ++i) {
    stack.push(numbered(i));
  }
  written();
  stack.printStack();
  const std::string report = written();
  EXPECT_EQ(0u, report.rfind(
                    "printStack(100% full, top-down): w999999, w999998, ", 0));
  EXPECT_EQ("w1, w0, \n", report.substr(report.size() - 9));
  for (int i = kCount - 1; i >= 0; --i) {
    ASSERT_EQ(numbered(i), stack.pop());
  }
  EXPECT_TRUE(stack.isEmpty());
  EXPECT_EQ("", written());
}

// 21474837 strings times 100 no longer fits in 32 bits.
TEST_F(StackArrayTest, PercentageDoesNotOverflowForLargeCounts) {
  constexpr std::int32_t kCapacity = 21'474'837;
  StackArray stack(kCapacity, out);
  for (std::int32_t i = 0; i < kCapacity - 1; ++i) {
    stack.push("");
  }
  written();
  stack.printStack();
  EXPECT_EQ(0u, written().rfind("printStack(99% full, top-down): , , ", 0));
}

} // namespace
