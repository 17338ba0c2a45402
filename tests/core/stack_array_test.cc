// The stack (stack_array.h): its messages and reports, what it holds of
// the heap, and many slots filled and emptied.
#include "stack_array.h"

#include "case_name.h"
#include "memory_rule.h"
#include "modelled_stack.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace stack_of_strings {
namespace {

class StackArrayTest : public ::testing::Test {
protected:
  // What the stack has written since the last call.
  std::string written() { return out.take(); }

  StringOutput out;
};

struct ReportCase : Named {
  std::int32_t maxSize;
  std::vector<std::string> pushed;
  std::string expected; // everything after the creation line
};

// Names the case in test listings instead of dumping its bytes.
class StackReportTest : public StackArrayTest,
                        public ::testing::WithParamInterface<ReportCase> {};

TEST_P(StackReportTest, PushesThenReport) {
  const ReportCase& c = GetParam();
  StackArray stack(c.maxSize, out);
  EXPECT_EQ(created(c.maxSize), written());
  for (const std::string& word : c.pushed) {
    stack.push(word);
  }
  stack.printStack();
  EXPECT_EQ(c.expected, written());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackReportTest,
    ::testing::Values(
        ReportCase{{"Empty"}, 5, {}, kEmpty},
        ReportCase{{"OneOfThreeIs33"}, 3, {"a"}, report(33, "a, ")},
        ReportCase{{"TwoOfThreeIs66"}, 3, {"a", "b"}, report(66, "b, a, ")},
        ReportCase{
            {"TopDownOrder"}, 5, {"a", "b", "c"}, report(60, "c, b, a, ")},
        ReportCase{
            {"FillingPushWarns"}, 1, {"a"}, kFullWarning + report(100, "a, ")},
        ReportCase{{"PushOntoFullRefused"},
                   1,
                   {"a", "b"},
                   kFullWarning + kFullError + report(100, "a, ")},
        ReportCase{{"CapacityZeroStoresNothing"},
                   0,
                   {"a", "b"},
                   kFullError + kFullError + kEmpty},
        ReportCase{{"EmptyStringCountsAndShowsAsNothing"},
                   4,
                   {"a", ""},
                   report(50, ", a, ")},
        ReportCase{
            {"BytesKeptAsTheyAre"},
            2,
            {std::string("a\0b", 3), "\xff\xfe"},
            kFullWarning +
                report(100, "\xff\xfe, " + std::string("a\0b", 3) + ", ")}),
    caseName);

TEST_F(StackArrayTest, RefusedPushLeavesReportIdentical) {
  StackArray stack(2, out);
  stack.push("a");
  stack.push("b");
  written();
  stack.printStack();
  const std::string before = written();
  stack.push("c");
  EXPECT_EQ(kFullError, written());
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
  EXPECT_EQ(report(66, "new, a, "), written());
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

// A negative capacity is refused as a reservation that cannot be had, and
// nothing is written.
TEST_F(StackArrayTest, NegativeCapacityIsRefusedAsTooLarge) {
  for (const std::int32_t maxSize : {-1, INT32_MIN}) {
    EXPECT_THROW(StackArray(maxSize, out), std::bad_alloc);
  }
  EXPECT_EQ("", written());
}

// Where the strings of the largest capacity take more bytes than a size_t
// counts (where pointers have 32 bits), they are refused as a reservation
// that cannot be had, not reserved in a size that wrapped round.
TEST_F(StackArrayTest, SlotsPastWhatSizeTCountsAreRefused) {
  if (std::size_t{INT32_MAX} <= SIZE_MAX / sizeof(std::string)) {
    GTEST_SKIP() << "the largest capacity's strings fit in a size_t here";
  }
  EXPECT_THROW(StackArray(INT32_MAX, out), std::bad_alloc);
  EXPECT_EQ("", written());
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

// What the stack holds on the heap beyond its slots' cost is what the
// memory budget counts against the text: the storage of strings too long
// for their slots, free ones included. Where each of them stands among the
// report's entries is kept in the slots' reservation.
TEST_F(StackArrayTest, HeldBytesAreTheHeapItHolds) {
  StackArray stack(2, out);
  EXPECT_EQ(0u, stack.cost().heldBytes);
  const std::uint64_t longOne = storageOf(300);
  stack.push(std::string(300, 'L')); // long: written from its slot
  EXPECT_EQ(longOne, stack.cost().heldBytes);
  stack.pop();
  EXPECT_EQ(longOne, stack.cost().heldBytes) << "a popped slot keeps its text";
  // A short string moved into the slot: libstdc++ keeps the slot's
  // storage, libc++ gives it back.
  std::string slot(300, 'L');
  slot = std::string("a");
  const std::uint64_t kept =
      slot.capacity() > inlineBytes() ? slot.capacity() : 0;
  stack.push("a");
  EXPECT_EQ(kept, stack.cost().heldBytes);
  const std::size_t pastInline = inlineBytes() + 5;
  stack.push(std::string(pastInline, 'm'));
  EXPECT_EQ(kept + storageOf(pastInline), stack.cost().heldBytes)
      << "one long entry, in its storage";
}

// The report's growth, as the stack asks for it. Words of 254 bytes have
// entries of 256, a quarter of a KiB: the first few take what the slots'
// reservation leaves beside the places of strings in the free slots, then
// the blocks of 64 KiB hold 256 each, to their last byte.
class ReportGrowthTest : public StackArrayTest {
protected:
  static constexpr std::int32_t kSlots = 600;
  // Those of the words in the reservation, by the README's rule.
  static std::int32_t inTheReservation() {
    const std::uint64_t reserved = inlineBytes() + 2;
    return static_cast<std::int32_t>(kSlots * (reserved - kFromSlotPlaceBytes) /
                                     (256 - kFromSlotPlaceBytes));
  }
  const std::string word = std::string(254, 'w');
};

// What the stack asks of its growth rule is what it holds once it is
// given: the pushed string's storage counted before it asks, and a
// block's cost with what the list of blocks adds when it must grow.
TEST_F(ReportGrowthTest, WhatIsAskedIsWhatIsHeld) {
  int asks = 0;
  std::uint64_t asked = 0;
  StackArray stack(kSlots, out, [&](const StackCost& now, std::size_t more) {
    ++asks;
    asked = now.heldBytes + more;
    return true;
  });
  for (std::int32_t i = 0; i < kSlots; ++i) {
    const int before = asks;
    stack.push(word);
    if (asks > before) {
      SCOPED_TRACE("block " + std::to_string(asks));
      EXPECT_EQ(asked, stack.cost().heldBytes);
    }
  }
  EXPECT_LE(2, asks);
}

// An entry that fills what is left of its block to the last byte is
// written there: two blocks hold 512 entries, and the reservation a stack
// of short strings filled to the top.
TEST_F(ReportGrowthTest, EntriesFillTheirBlocksToTheLastByte) {
  int asks = 0;
  StackArray stack(kSlots, out, [&](const StackCost&, std::size_t) {
    ++asks;
    return true;
  });
  for (std::int32_t i = 0; i < inTheReservation() + 512; ++i) {
    stack.push(word);
  }
  EXPECT_EQ(2, asks);
  StackArray shortOnes(kSlots, out);
  for (std::int32_t i = 0; i < kSlots; ++i) {
    shortOnes.push(std::string(inlineBytes(), 's'));
  }
  EXPECT_EQ(0u, shortOnes.cost().heldBytes) << "a block taken for them";
}

// A stack made without a growth rule takes the blocks it needs.
TEST_F(ReportGrowthTest, WithoutARuleItGrows) {
  StackArray stack(kSlots, out);
  const std::int32_t words = inTheReservation() + 512;
  for (std::int32_t i = 0; i < words; ++i) {
    stack.push(word);
  }
  EXPECT_LE(static_cast<std::uint64_t>(words) * storageOf(254) +
                2 * kBlockBytes,
            stack.cost().heldBytes);
}

// Short entries are reported from a copy kept beside the slots, long ones
// from the slots themselves; a long string that has come and gone leaves
// the short ones as they were.
TEST_F(StackArrayTest, ReportsStayExactAcrossLargeText) {
  const std::string big(3UL << 20, 'B');
  StackArray stack(4, out);
  const auto reportAfter = [&](auto&& operation) {
    operation();
    written();
    stack.printStack();
    return written();
  };
  EXPECT_EQ(report(25, "a, "), reportAfter([&] { stack.push("a"); }));
  EXPECT_EQ(report(50, big + ", a, "), reportAfter([&] { stack.push(big); }));
  EXPECT_EQ(report(75, "b, " + big + ", a, "),
            reportAfter([&] { stack.push("b"); }));
  EXPECT_EQ(report(50, big + ", a, "), reportAfter([&] { stack.pop(); }));
  EXPECT_EQ(report(25, "a, "),
            reportAfter([&] { EXPECT_EQ(big, stack.pop()); }));
  EXPECT_EQ(report(25, "c, "), reportAfter([&] {
              stack.pop();
              stack.push("c");
            }));
  EXPECT_EQ(report(50, "d, c, "), reportAfter([&] { stack.push("d"); }));
}

// The header's width changes at 10 % and 100 %; with or without a long
// string, the header must neither cut into the entries nor leave a gap.
struct PercentCase : Named {
  std::int32_t maxSize;
  std::int32_t count;
  bool longBottom; // the bottom string is a long one
};

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, HeaderOfEveryWidth) {
  const PercentCase& c = GetParam();
  ModelledStack stack(c.maxSize);
  for (std::int32_t i = 0; i < c.count; ++i) {
    const bool bottom = i == 0 && c.longBottom;
    stack.push(bottom ? std::string(inlineBytes() + 1, 'B')
                      : "top" + std::to_string(i));
  }
  stack.expectReport("");
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PercentTest,
    ::testing::Values(PercentCase{{"Nine"}, 11, 1, false},
                      PercentCase{{"Ten"}, 10, 1, false},
                      PercentCase{{"NinetyNine"}, 100, 99, false},
                      PercentCase{{"Hundred"}, 100, 100, false},
                      PercentCase{{"NineLong"}, 11, 1, true},
                      PercentCase{{"TenLong"}, 10, 1, true},
                      PercentCase{{"NinetyNineLong"}, 100, 99, true},
                      PercentCase{{"HundredLong"}, 100, 100, true}),
    caseName);

// "w" + std::to_string(i) would read more naturally, but g++ 12 at -O3
// takes that operator+ for an overlapping copy (-Wrestrict).
std::string numbered(int i) {
  return std::to_string(i).insert(0, 1, 'w');
}

TEST(ManySlotsTest, MillionFilledAndEmptiedInOrder) {
  constexpr int kCount = 1'000'000;
  ModelledStack stack(kCount);
  for (int i = 0; i < kCount; ++i) {
    stack.push(numbered(i));
  }
  stack.expectReport("when full");
  for (int i = kCount - 1; i >= 0; --i) {
    stack.pop();
  }
  stack.expectReport("when empty again");
}

} // namespace
} // namespace stack_of_strings
