// The budget's rule in the README's terms: 56 KiB and two pages for the
// stack's own use (64 KiB in pages of 4 KiB), slotBytes() a slot, a third of
// what they leave for text, and nothing for a word that fits inside its
// std::string; the stack's two blocks in the address space's gaps; and the
// budget as the least of what the machine, the cgroups and the limits allow.
#include "memory_budget.h"
#include "stack_costs.h"

#include "case_name.h"
#include "memory_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace stack_of_strings {

// So that a failed comparison says the sizes the budgets name.
inline void PrintTo(const MemoryBudget& budget, std::ostream* os) {
  *os << "{largest capacity " << budget.largestMaxSize() << "}";
}

namespace {

constexpr std::uint64_t kStack = kStackOwnBytes;

// The bytes of `slots` slots past the stack's own.
std::uint64_t bytesOfSlots(std::uint64_t slots) {
  return kStack + slots * slotBytes();
}

TEST(MemoryBudgetTest, LargestCapacityIsWholeSlots) {
  EXPECT_EQ(0, MemoryBudget(0).largestMaxSize());
  EXPECT_EQ(0, MemoryBudget(kStack).largestMaxSize());
  EXPECT_EQ(0, MemoryBudget(bytesOfSlots(1) - 1).largestMaxSize());
  EXPECT_EQ(1, MemoryBudget(bytesOfSlots(1)).largestMaxSize());
  EXPECT_EQ(100, MemoryBudget(bytesOfSlots(100)).largestMaxSize());
  EXPECT_EQ(99, MemoryBudget(bytesOfSlots(100) - 1).largestMaxSize());
  // At most the largest 32-bit number, and what one block holds.
  EXPECT_EQ(largestMaxSizeFor(UINT64_MAX),
            MemoryBudget(bytesOfSlots(2147483648ULL)).largestMaxSize());
  EXPECT_EQ(largestMaxSizeFor(UINT64_MAX),
            MemoryBudget(UINT64_MAX).largestMaxSize());
}

// The stack's two blocks, its strings and their entries, each with half
// of the stack's own 64 KiB.
std::uint64_t stringsBlock(std::uint64_t slots) {
  return kStack / 2 + slots * sizeof(std::string);
}
std::uint64_t entriesBlock(std::uint64_t slots) {
  return kStack / 2 + slots * (inlineBytes() + 2);
}
std::uint64_t largerBlock(std::uint64_t slots) {
  return std::max(stringsBlock(slots), entriesBlock(slots));
}
std::uint64_t smallerBlock(std::uint64_t slots) {
  return std::min(stringsBlock(slots), entriesBlock(slots));
}

// The largest capacity whose blocks fit in the gaps: both in the largest,
// or the larger there and the smaller in the next.
struct GapsCase : Named {
  AddressGaps gaps;
  long long largest;
};

class GapsTest : public ::testing::TestWithParam<GapsCase> {};

TEST_P(GapsTest, BothBlocksFit) {
  const MemoryBudget budget(UINT64_MAX, 0, GetParam().gaps);
  EXPECT_EQ(GetParam().largest, budget.largestMaxSize());
  EXPECT_TRUE(budget.takes(static_cast<std::int32_t>(GetParam().largest)));
  EXPECT_FALSE(budget.takes(static_cast<std::int32_t>(GetParam().largest + 1)));
}

constexpr std::uint64_t kSlots = 100'000;
constexpr std::uint64_t kManySlots = 1'500'000'000;

INSTANTIATE_TEST_SUITE_P(
    Gaps, GapsTest,
    ::testing::Values(
        GapsCase{{"BothInTheLargest"},
                 {stringsBlock(kSlots) + entriesBlock(kSlots), 0},
                 kSlots},
        GapsCase{{"BothInTheLargestLessAByte"},
                 {stringsBlock(kSlots) + entriesBlock(kSlots) - 1, 0},
                 kSlots - 1},
        GapsCase{
            {"OneInEach"}, {largerBlock(kSlots), smallerBlock(kSlots)}, kSlots},
        GapsCase{{"OneInEachTheNextAByteShort"},
                 {largerBlock(kSlots), smallerBlock(kSlots) - 1},
                 kSlots - 1},
        GapsCase{{"TheLargestAByteShort"},
                 {largerBlock(kSlots) - 1, largerBlock(kSlots) - 1},
                 kSlots - 1},
        GapsCase{{"NoRoomForEvenOne"}, {kStack / 2, kStack / 2}, 0},
        // Sizes past 2^30, where the search's bounds added would pass
        // what 32 bits hold.
        GapsCase{{"PastTwoToTheThirty"},
                 {stringsBlock(kManySlots) + entriesBlock(kManySlots), 0},
                 static_cast<long long>(
                     std::min(kManySlots, mostSlotsInABlock(kSmallPage)))}),
    caseName);

// What a stack of `slots` holding `held` bytes on the heap costs.
StackCost costOf(std::uint64_t slots, std::uint64_t held) {
  return {slots * slotBytes(), held};
}

// Text takes a third of what the slots leave, less what is held; never
// less than what a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(bytesOfSlots(2) + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(costOf(2, 0)));
  EXPECT_EQ(600u, budget.wordLimit(costOf(2, 400)));
  EXPECT_EQ(inlineBytes(), budget.wordLimit(costOf(2, 1000 - inlineBytes())));
  EXPECT_EQ(inlineBytes(), budget.wordLimit(costOf(2, 5000)));
  EXPECT_EQ(inlineBytes(), MemoryBudget(0).wordLimit(costOf(0, 0)));
  EXPECT_EQ(inlineBytes(), MemoryBudget(kStack).wordLimit(costOf(1, 0)));
  EXPECT_EQ((3000 + slotBytes()) / 3, budget.wordLimit(costOf(1, 0)));
}

// What the report may take for a block is what is left of the text's
// share, to the last byte.
TEST(MemoryBudgetTest, ABlockMayTakeWhatIsLeftToTheLastByte) {
  const MemoryBudget budget(bytesOfSlots(2) + 3000);
  EXPECT_TRUE(budget.allows(costOf(2, 400), 600));
  EXPECT_FALSE(budget.allows(costOf(2, 400), 601));
  EXPECT_TRUE(budget.allows(costOf(2, 1000), 0));
  EXPECT_FALSE(budget.allows(costOf(2, 1000), 1));
}

// The gaps may move by `shift`, the second largest as much as the
// largest: where the smaller block fits only the second largest gap, the
// size named leaves out what that gap may lose.
TEST(MemoryBudgetTest, BothGapsMayMove) {
  constexpr std::uint64_t kShift = 100 * sizeof(std::string);
  const MemoryBudget budget(
      UINT64_MAX, 0,
      {largerBlock(kSlots) + kShift, smallerBlock(kSlots) + kShift, kShift});
  const MemoryBudget less(UINT64_MAX, 0,
                          {largerBlock(kSlots), smallerBlock(kSlots) - 1});
  EXPECT_EQ(static_cast<std::int32_t>(kSlots), budget.largestMaxSize());
  EXPECT_GT(static_cast<std::int32_t>(kSlots), less.largestMaxSize());
  const MemoryBudget moved(UINT64_MAX, 0,
                           {largerBlock(kSlots) + kShift,
                            smallerBlock(kSlots) + kShift - 1, kShift});
  EXPECT_EQ(less.largestMaxSize(), moved.largestMaxSize());
}

// The gaps may be smaller by `shift` at the next start: the size named has
// its blocks fit the gaps less that, and a size that fits them now is
// taken.
TEST(MemoryBudgetTest, GapsThatMayMoveAreLeftOutOfTheSizeNamed) {
  constexpr std::uint64_t kShift = 1000 * sizeof(std::string);
  const MemoryBudget budget(
      UINT64_MAX, 0, {stringsBlock(kSlots) + entriesBlock(kSlots), 0, kShift});
  const MemoryBudget still(UINT64_MAX, 0,
                           {stringsBlock(kSlots) + entriesBlock(kSlots), 0});
  const auto slots = static_cast<std::int32_t>(kSlots);
  EXPECT_EQ(slots, still.largestMaxSize());
  // Both blocks in the one gap: a slot takes a string and an entry there.
  const std::uint64_t perSlot = sizeof(std::string) + inlineBytes() + 2;
  EXPECT_EQ(slots - static_cast<std::int32_t>((kShift + perSlot - 1) / perSlot),
            budget.largestMaxSize());
  EXPECT_TRUE(budget.takes(slots));
  EXPECT_FALSE(budget.takes(slots + 1));
}

// Where pages are of 64 KiB, each of the stack's two blocks may be rounded
// up by one such page: the slots, the text's share and the blocks in the
// gaps all come after 56 KiB and two of them.
TEST(MemoryBudgetTest, LargePagesTakeAPageABlock) {
  constexpr std::uint64_t kPage = 64 * 1024ULL;
  const std::uint64_t own = stackOwnBytes(kPage);
  const auto inPages = [](std::uint64_t bytes, AddressGaps gaps = {}) {
    return MemoryBudget(bytes, 0, gaps, kPage);
  };
  EXPECT_EQ(100, inPages(own + 100 * slotBytes()).largestMaxSize());
  EXPECT_EQ(99, inPages(own + 100 * slotBytes() - 1).largestMaxSize());
  EXPECT_EQ(1000u,
            inPages(own + 2 * slotBytes() + 3000).wordLimit(costOf(2, 0)));
  const std::uint64_t bothBlocks =
      own + 10 * (sizeof(std::string) + inlineBytes() + 2);
  EXPECT_EQ(10, inPages(UINT64_MAX, {bothBlocks, 0}).largestMaxSize());
  EXPECT_EQ(9, inPages(UINT64_MAX, {bothBlocks - 1, 0}).largestMaxSize());
}

// Bytes that may be gone when measured again are not in the size named,
// but a size that fits what was measured is taken.
TEST(MemoryBudgetTest, UncertainBytesAreNotNamedButTaken) {
  const MemoryBudget budget(bytesOfSlots(100), 10 * slotBytes());
  EXPECT_EQ(90, budget.largestMaxSize());
  EXPECT_TRUE(budget.takes(90));
  EXPECT_TRUE(budget.takes(100));
  EXPECT_FALSE(budget.takes(101));
  EXPECT_EQ(0, MemoryBudget(100, 5000).largestMaxSize());
  // Less what is made before the stack, the uncertainty kept.
  EXPECT_EQ(80, budget.less(10 * slotBytes()).largestMaxSize());
  EXPECT_FALSE(budget.less(10 * slotBytes()).takes(91));
  EXPECT_EQ(0, budget.less(UINT64_MAX).largestMaxSize());
  // And the gaps.
  const MemoryBudget gaps(UINT64_MAX, 0, {largerBlock(10), smallerBlock(10)});
  EXPECT_EQ(10, gaps.less(100).largestMaxSize());
}

// The budget is the least of the bounds a platform measured, less what of
// that one may be gone by the next measurement where the size is named;
// of two bounds of as many bytes, the more uncertain; none is no limit.
struct BoundsCase : Named {
  std::vector<MemoryBound> bounds;
  MemoryBudget expected;
};

class BudgetForTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BudgetForTest, LeastOfTheBounds) {
  MemoryFacts facts;
  facts.bounds = GetParam().bounds;
  facts.pageBytes = kSmallPage;
  EXPECT_EQ(GetParam().expected, budgetFor(facts));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BudgetForTest,
    ::testing::Values(BoundsCase{{"None"}, {}, MemoryBudget(UINT64_MAX)},
                      BoundsCase{{"One"}, {{3000}}, MemoryBudget(3000)},
                      BoundsCase{{"TheLeast"},
                                 {{9000, 10}, {3000, 20}, {5000, 30}},
                                 MemoryBudget(3000, 20)},
                      BoundsCase{{"TheLeastLast"},
                                 {{9000, 10}, {5000}, {3000, 20}},
                                 MemoryBudget(3000, 20)},
                      BoundsCase{{"OfTwoAlikeTheMoreUncertain"},
                                 {{3000, 20}, {3000, 90}, {3000, 40}},
                                 MemoryBudget(3000, 90)},
                      BoundsCase{{"UncertainAtMostAll"},
                                 {{3000, 5000}},
                                 MemoryBudget(3000, 3000)}),
    caseName);

// Where facts went unread, the budget is none; the gaps and the page go
// with the least bound.
TEST(BudgetForTest, UnreadGapsAndPages) {
  MemoryFacts facts;
  facts.bounds = {{3'000'000'000, 42'000'000}};
  facts.gaps = {2'000'000'000, 500'000'000, 42'000'000};
  facts.pageBytes = MemoryFacts::kUnknown;
  EXPECT_EQ(MemoryBudget(3'000'000'000, 42'000'000,
                         {2'000'000'000, 500'000'000, 42'000'000},
                         kLargePageBytes),
            budgetFor(facts));
  facts.unread = true;
  EXPECT_EQ(MemoryBudget(0), budgetFor(facts));
}

// What is left under a limit: unknown where the limit is, all of it where
// the use is, none where the use is past it.
TEST(LeftUnderTest, TheLimitLessItsUse) {
  constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
  EXPECT_EQ(700u, leftUnder(1000, 300));
  EXPECT_EQ(0u, leftUnder(1000, 3000));
  EXPECT_EQ(1000u, leftUnder(1000, kUnknown));
  EXPECT_EQ(kUnknown, leftUnder(kUnknown, 300));
}

} // namespace
} // namespace stack_of_strings
