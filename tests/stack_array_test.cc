#include "stack_array.h"

#include "case_name.h"
#include "memory_rule.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

class StackArrayTest : public ::testing::Test {
protected:
  // What the stack has written since the last call.
  std::string written() { return out.take(); }

  StringOutput out;
};

struct ReportCase : Named {
  std::int32_t capacity;
  std::vector<std::string> pushed;
  std::string expected; // everything after the creation line
};

// Names the case in test listings instead of dumping its bytes.
class StackReportTest : public StackArrayTest,
                        public ::testing::WithParamInterface<ReportCase> {};

TEST_P(StackReportTest, PushesThenReport) {
  const ReportCase& c = GetParam();
  StackArray stack(c.capacity, out);
  EXPECT_EQ(created(c.capacity), written());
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
  for (const std::int32_t capacity : {-1, INT32_MIN}) {
    EXPECT_THROW(StackArray(capacity, out), std::bad_alloc);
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

// The report written from the plainest account of the stack: the strings
// held, top first.
std::string modelReport(std::int32_t capacity,
                        const std::vector<std::string>& held) {
  if (held.empty()) {
    return kEmpty;
  }
  std::string entries;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    entries += *it;
    entries += ", ";
  }
  return report(static_cast<long long>(held.size()) * 100 / capacity, entries);
}

// A stack beside its model, each report compared whole.
class ModelledStack {
public:
  explicit ModelledStack(std::int32_t maxSize,
                         std::size_t outputBytes = kBufferBytes,
                         StackArray::MayGrow mayGrow = {})
      : out(outputBytes), stack(maxSize, out, std::move(mayGrow)),
        capacity(maxSize) {}

  void push(const std::string& s) {
    stack.push(s);
    if (static_cast<std::int32_t>(held.size()) < capacity) {
      held.push_back(s);
    }
  }
  void pop() {
    EXPECT_EQ(held.back(), stack.pop());
    held.pop_back();
  }
  [[nodiscard]] std::size_t size() const { return held.size(); }

  void expectReport(const std::string& when) {
    SCOPED_TRACE("report " + when);
    out.take();
    stack.printStack();
    const std::string actual = out.take();
    const std::string expected = modelReport(capacity, held);
    ASSERT_EQ(expected.size(), actual.size());
    const auto differ =
        std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_TRUE(differ.first == expected.end())
        << "first difference at byte " << differ.first - expected.begin();
  }

private:
  StringOutput out;
  StackArray stack;
  std::int32_t capacity;
  std::vector<std::string> held;
};

// Entries of many sizes: short ones, long ones, and either side of the
// line between them.
std::vector<std::string> mixedEntries(std::size_t totalBytes) {
  // Past what a slot holds, entries take storage of their own.
  const std::size_t kLong = inlineBytes() + 1;
  const std::size_t sizes[] = {3,  kLong - 1, 0, kLong, 1,         kLong + 1,
                               17, 8190,      2, 61,    kLong - 2, 100'000};
  std::vector<std::string> entries;
  std::size_t total = 0;
  for (std::size_t i = 0; total < totalBytes; ++i) {
    const std::size_t size = sizes[(i * 7) % std::size(sizes)];
    entries.emplace_back(size, static_cast<char>('a' + i % 26));
    total += size + 2;
  }
  return entries;
}

// A string that fits inside its slot lives there, and its entry in storage
// reserved for as many as there are slots: filled with the longest such
// strings, the reservation is full to its last byte. Around that the
// report must come out whole, and nothing may be written outside the
// storage (which AddressSanitizer sees).
TEST(RenderedReportTest, ReservationFilledToItsEnd) {
  for (const std::int32_t capacity : {1, 2, 100, 4097}) {
    SCOPED_TRACE(std::to_string(capacity) + " slots");
    ModelledStack stack(capacity);
    for (std::int32_t i = 0; i < capacity; ++i) {
      stack.push(std::string(inlineBytes(), static_cast<char>('a' + i % 26)));
    }
    stack.expectReport("when full");
    stack.pop();
    stack.expectReport("after a pop");
    stack.push(std::string(inlineBytes() + 1, 'L'));
    stack.expectReport("with a longer one on top");
    stack.pop();
    stack.push(std::string(inlineBytes(), 'S'));
    stack.expectReport("full again");
  }
}

// Long and short entries mixed, in reports of megabytes: every entry must
// be there, in its place, as strings come and go.
TEST(RenderedReportTest, LongAndShortMixed) {
  const std::vector<std::string> entries = mixedEntries(3 << 20);
  ModelledStack stack(static_cast<std::int32_t>(entries.size()) + 1);
  for (const std::string& e : entries) {
    stack.push(e);
  }
  stack.expectReport("of them all");
  while (stack.size() > entries.size() / 10) {
    stack.pop();
  }
  stack.expectReport("after most were popped");
  while (stack.size() > 0) {
    stack.pop();
  }
  stack.expectReport("empty");
  for (std::size_t i = 0; i < entries.size() / 10; ++i) {
    stack.push(entries[i]);
  }
  stack.expectReport("filled again");
}

// Every length from none to past the longest rendered string, as the
// entry below, between and above strings written from their slots, pushed
// and popped, through output buffers small enough that each piece meets
// the buffer's edge at some offset.
TEST(RenderedReportTest, EveryLengthAroundStringsFromTheirSlots) {
  const std::string longer(256, 'L');
  const std::string longest(300, 'M');
  for (const std::size_t outputBytes : {std::size_t{7}, std::size_t{61}}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      SCOPED_TRACE(std::to_string(length) + " bytes, output buffer of " +
                   std::to_string(outputBytes));
      const std::string word(length, static_cast<char>('a' + length % 26));
      ModelledStack stack(6, outputBytes);
      for (const std::string* s : {&word, &longer, &word, &longest, &word}) {
        stack.push(*s);
        stack.expectReport("after a push");
      }
      while (stack.size() > 0) {
        stack.pop();
        stack.expectReport("after a pop");
      }
    }
  }
}

// Rendered entries past the reservation go on in blocks, many of them
// here, with strings from their slots between; popped back across the
// blocks' edges and pushed again, and with the blocks refused, the reports
// are the same.
TEST(RenderedReportTest, AcrossBlocks) {
  for (const bool mayGrow : {true, false}) {
    SCOPED_TRACE(mayGrow ? "blocks given" : "blocks refused");
    ModelledStack stack(
        2000, kBufferBytes,
        [mayGrow](const StackCost&, std::size_t) { return mayGrow; });
    std::vector<std::string> words;
    for (int i = 0; i < 1500; ++i) {
      const auto size =
          static_cast<std::size_t>(i % 97 == 0 ? 400 : 150 + i % 106);
      words.emplace_back(size, static_cast<char>('a' + i % 26));
    }
    for (const std::string& w : words) {
      stack.push(w);
    }
    stack.expectReport("with every block filled");
    for (int round = 0; round < 3; ++round) {
      while (stack.size() > 200) {
        stack.pop();
      }
      stack.expectReport("popped back");
      // Other words each round, so that a block left empty is taken up
      // again at another place in the report.
      for (std::size_t i = 200; i < 900; ++i) {
        const std::string& w =
            words[(i * 7 + 13 * static_cast<std::size_t>(round)) %
                  words.size()];
        stack.push(w);
        if (i % 50 == 0) {
          stack.pop();
          stack.push(w);
        }
      }
      stack.expectReport("pushed again");
    }
  }
}

// A stack of one slot has room reserved for a short string only: the
// longest rendered string needs a block of its own at once.
TEST(RenderedReportTest, OneSlotAndTheLongestRendered) {
  ModelledStack stack(1);
  stack.push(std::string(255, 'r'));
  stack.expectReport("with it");
  stack.pop();
  stack.push("s");
  stack.expectReport("with a short one after it");
}

// Entries for more slots than a size_t can count the bytes of are refused,
// not reserved in a size that wrapped round to a few bytes.
TEST(RenderedReportTest, ReservationPastWhatSizeTHoldsIsRefused) {
  const std::size_t slots = SIZE_MAX / (inlineBytes() + 2) + 1;
  EXPECT_THROW((RenderedEntries{slots, nullptr}), std::bad_alloc);
}

// Emptied from a long string at the bottom, the stack starts over with
// nothing of it left in its reports.
TEST(RenderedReportTest, EmptiedFromALongBottom) {
  ModelledStack stack(2);
  stack.push(std::string(inlineBytes() + 1, 'L'));
  stack.push("a");
  stack.pop();
  stack.pop();
  stack.expectReport("when empty");
  stack.push("b");
  stack.expectReport("with a short one pushed after");
}

// The header's width changes at 10 % and 100 %; with or without a long
// string, the header must neither cut into the entries nor leave a gap.
struct PercentCase : Named {
  std::int32_t capacity;
  std::int32_t count;
  bool longBottom; // the bottom string is a long one
};

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, HeaderOfEveryWidth) {
  const PercentCase& c = GetParam();
  ModelledStack stack(c.capacity);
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

// 21474837 strings times 100 no longer fits in 32 bits.
TEST(ManySlotsTest, PercentageOfAFullStackPastThirtyTwoBits) {
  constexpr std::int32_t kCapacity = 21'474'837;
  StringOutput out;
  StackArray stack(kCapacity, out);
  for (std::int32_t i = 0; i < kCapacity; ++i) {
    stack.push("");
  }
  out.take();
  stack.printStack();
  std::string entries;
  for (std::int32_t i = 0; i < kCapacity; ++i) {
    entries += ", ";
  }
  const std::string actual = out.take();
  EXPECT_TRUE(report(100, entries) == actual) << actual.substr(0, 40);
}

} // namespace
