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
std::uint64_t slotsOf(std::uint64_t slots) {
  return kStack + slots * slotBytes();
}

TEST(MemoryBudgetTest, LargestCapacityIsWholeSlots) {
  EXPECT_EQ(0, MemoryBudget(0).largestMaxSize());
  EXPECT_EQ(0, MemoryBudget(kStack).largestMaxSize());
  EXPECT_EQ(0, MemoryBudget(slotsOf(1) - 1).largestMaxSize());
  EXPECT_EQ(1, MemoryBudget(slotsOf(1)).largestMaxSize());
  EXPECT_EQ(100, MemoryBudget(slotsOf(100)).largestMaxSize());
  EXPECT_EQ(99, MemoryBudget(slotsOf(100) - 1).largestMaxSize());
  // At most the largest 32-bit number, and what one block holds.
  EXPECT_EQ(largestMaxSizeFor(UINT64_MAX),
            MemoryBudget(slotsOf(2147483648ULL)).largestMaxSize());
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
StackCost stackOf(std::uint64_t slots, std::uint64_t held) {
  return {slots * slotBytes(), held};
}

// Text takes a third of what the slots leave, less what is held; never
// less than what a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(slotsOf(2) + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(stackOf(2, 0)));
  EXPECT_EQ(600u, budget.wordLimit(stackOf(2, 400)));
  EXPECT_EQ(inlineBytes(), budget.wordLimit(stackOf(2, 1000 - inlineBytes())));
  EXPECT_EQ(inlineBytes(), budget.wordLimit(stackOf(2, 5000)));
  EXPECT_EQ(inlineBytes(), MemoryBudget(0).wordLimit(stackOf(0, 0)));
  EXPECT_EQ(inlineBytes(), MemoryBudget(kStack).wordLimit(stackOf(1, 0)));
  EXPECT_EQ((3000 + slotBytes()) / 3, budget.wordLimit(stackOf(1, 0)));
}

// What the report may take for a block is what is left of the text's
// share, to the last byte.
TEST(MemoryBudgetTest, ABlockMayTakeWhatIsLeftToTheLastByte) {
  const MemoryBudget budget(slotsOf(2) + 3000);
  EXPECT_TRUE(budget.allows(stackOf(2, 400), 600));
  EXPECT_FALSE(budget.allows(stackOf(2, 400), 601));
  EXPECT_TRUE(budget.allows(stackOf(2, 1000), 0));
  EXPECT_FALSE(budget.allows(stackOf(2, 1000), 1));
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
            inPages(own + 2 * slotBytes() + 3000).wordLimit(stackOf(2, 0)));
  const std::uint64_t bothBlocks =
      own + 10 * (sizeof(std::string) + inlineBytes() + 2);
  EXPECT_EQ(10, inPages(UINT64_MAX, {bothBlocks, 0}).largestMaxSize());
  EXPECT_EQ(9, inPages(UINT64_MAX, {bothBlocks - 1, 0}).largestMaxSize());
}

// Bytes that may be gone when measured again are not in the size named,
// but a size that fits what was measured is taken.
TEST(MemoryBudgetTest, UncertainBytesAreNotNamedButTaken) {
  const MemoryBudget budget(slotsOf(100), 10 * slotBytes());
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

// The budget is the least of what each fact allows: what the machine has
// available (or its physical memory, where that is unknown), each limit
// less what the process already takes of it, each cgroup's limit less its
// usage beyond the inactive file cache. Unknown is no limit.
constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
using Group = MemoryFacts::Group;

struct FactsCase : Named {
  MemoryFacts facts;
  MemoryBudget expected;
};

class BudgetForTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(BudgetForTest, LeastOfTheFacts) {
  EXPECT_EQ(GetParam().expected, budgetFor(GetParam().facts));
}

// Builds the facts of a case field by field, on a machine of 4 KiB pages
// unless it says otherwise.
struct Facts {
  MemoryFacts facts;
  Facts() { facts.pageBytes = kSmallPage; }
  Facts& mappedShift(std::uint64_t bytes) {
    facts.mappedShift = bytes;
    return *this;
  }
  Facts& unread() {
    facts.unread = true;
    return *this;
  }
  Facts& pages(std::uint64_t bytes) {
    facts.pageBytes = bytes;
    return *this;
  }
  Facts& available(std::uint64_t bytes) {
    facts.available = bytes;
    return *this;
  }
  Facts& physical(std::uint64_t bytes) {
    facts.physical = bytes;
    return *this;
  }
  Facts& addressSpace(std::uint64_t limit, std::uint64_t mapped) {
    facts.addressSpaceLimit = limit;
    facts.mapped = mapped;
    return *this;
  }
  Facts& data(std::uint64_t limit, std::uint64_t data) {
    facts.dataLimit = limit;
    facts.data = data;
    return *this;
  }
  Facts& group(Group g) {
    facts.groups.push_back(g);
    return *this;
  }
  Facts& processors(std::uint64_t n) {
    facts.processors = n;
    return *this;
  }
  Facts& unmapped(std::uint64_t bytes, AddressGaps gaps) {
    facts.unmapped = bytes;
    facts.gaps = gaps;
    return *this;
  }
  operator MemoryFacts() const { return facts; } // NOLINT(*-explicit-*)
};

constexpr std::uint64_t kPlenty = 85'000'000ULL * 1024;
constexpr std::uint64_t kBatch = chargeBatchOf(kSmallPage);
constexpr std::uint64_t kBatches4 = 4 * kBatch;
constexpr std::uint64_t kLargePage = 64 * 1024ULL;

INSTANTIATE_TEST_SUITE_P(
    Facts, BudgetForTest,
    ::testing::Values(
        FactsCase{{"Available"}, Facts().available(3000), MemoryBudget(3000)},
        FactsCase{{"PhysicalWhereAvailableIsUnknown"},
                  Facts().physical(5'000'000),
                  MemoryBudget(5'000'000)},
        FactsCase{{"AvailableOverPhysical"},
                  Facts().available(3000).physical(5'000'000),
                  MemoryBudget(3000)},
        FactsCase{
            {"AddressSpaceLessMapped"},
            Facts().available(kPlenty).addressSpace(200'000'000, 102'400'000),
            MemoryBudget(97'600'000)},
        FactsCase{{"DataLessData"},
                  Facts().available(kPlenty).data(200'000'000, 20'480'000),
                  MemoryBudget(179'520'000)},
        FactsCase{{"BothLimitsTheLeast"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(150'000'000, 102'400'000)
                      .data(50'000'000, 20'480'000),
                  MemoryBudget(29'520'000)},
        FactsCase{
            {"LimitBelowWhatIsMapped"},
            Facts().available(kPlenty).addressSpace(50'000'000, 102'400'000),
            MemoryBudget(0)},
        FactsCase{{"MappedUnknownIsNothingMapped"},
                  Facts().available(kPlenty).data(7'000'000, kUnknown),
                  MemoryBudget(7'000'000)},
        FactsCase{{"NothingKnown"}, Facts(), MemoryBudget(kUnknown)},
        FactsCase{{"CgroupBoundsWithABatchAProcessor"},
                  Facts()
                      .available(kPlenty)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(200'000'000, kBatches4)},
        FactsCase{{"LeastOfTheGroups"},
                  Facts()
                      .available(kPlenty)
                      .group({500'000, 1000, kUnknown})
                      .group({500'000, 300'000, kUnknown}),
                  MemoryBudget(200'000, kBatch)},
        FactsCase{{"LeastOfTheGroupsWhereTheFirstIsTightest"},
                  Facts()
                      .available(kPlenty)
                      .group({500'000, 300'000, kUnknown})
                      .group({500'000, 1000, kUnknown})
                      .group({900'000, 1000, kUnknown}),
                  MemoryBudget(200'000, kBatch)},
        FactsCase{
            {"InactiveFileCacheIsFree"},
            Facts().available(kPlenty).group({104'857'600, 102'760'448,
                                              100'663'296}),
            MemoryBudget(104'857'600 - 102'760'448 + 100'663'296, kBatch)},
        FactsCase{{"CacheOverTheUsageLeavesTheLimit"},
                  Facts().available(kPlenty).group({5000, 1000, 3000}),
                  MemoryBudget(5000, kBatch)},
        FactsCase{{"UsageUnknownIsNone"},
                  Facts().available(kPlenty).group({1000, kUnknown, 500}),
                  MemoryBudget(1000, kBatch)},
        FactsCase{{"GroupOverItsLimit"},
                  Facts().available(kPlenty).group({1000, 5000, kUnknown}),
                  MemoryBudget(0, kBatch)},
        FactsCase{{"NoUncertaintyWhereTheGroupDoesNotBound"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(100'065'536, 0)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(100'065'536)},
        FactsCase{{"UnmappedAddressSpace"},
                  Facts().available(kPlenty).unmapped(
                      3'000'000'000, {2'000'000'000, 500'000'000}),
                  MemoryBudget(3'000'000'000, 0, {2'000'000'000, 500'000'000})},
        FactsCase{
            {"GapsWhereTheCgroupBounds"},
            Facts()
                .available(kPlenty)
                .group({300'000'000, 100'000'000, kUnknown})
                .unmapped(3'000'000'000, {2'000'000'000, 500'000'000}),
            MemoryBudget(200'000'000, kBatch, {2'000'000'000, 500'000'000})},
        // Where pages are of 64 KiB, a batch is 4 MiB a processor, and
        // each block may take a page more.
        FactsCase{{"LargePagesMakeLargeBatches"},
                  Facts()
                      .pages(kLargePage)
                      .available(kPlenty)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(200'000'000, 4 * chargeBatchOf(kLargePage), {},
                               kLargePage)},
        FactsCase{{"LargePagesWhereTheLimitBounds"},
                  Facts()
                      .pages(kLargePage)
                      .available(kPlenty)
                      .addressSpace(200'000'000, 102'400'000),
                  MemoryBudget(97'600'000, 0, {}, kLargePage)},
        // Where the layout of memory is random, what may move by the next
        // start is left out of the size named, by what bounds the budget.
        FactsCase{{"AddressSpaceBoundLeavesOutWhatMoreMayBeMapped"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(200'000'000, 102'400'000)
                      .mappedShift(12'288),
                  MemoryBudget(97'600'000, 12'288)},
        FactsCase{{"UnmappedBoundLeavesOutHowTheGapsMove"},
                  Facts().available(kPlenty).mappedShift(12'288).unmapped(
                      3'000'000'000, {2'000'000'000, 500'000'000, 42'000'000}),
                  MemoryBudget(3'000'000'000, 42'000'000,
                               {2'000'000'000, 500'000'000, 42'000'000})},
        FactsCase{{"MappedShiftNotWhereOtherwiseBound"},
                  Facts()
                      .available(50'000'000)
                      .addressSpace(200'000'000, 102'400'000)
                      .mappedShift(12'288),
                  MemoryBudget(50'000'000)},
        FactsCase{{"UnreadFactsAllowNothing"},
                  Facts().available(kPlenty).unread(),
                  MemoryBudget(0)},
        FactsCase{{"UnknownPagesCountAsLarge"},
                  Facts().pages(kUnknown).available(3000),
                  MemoryBudget(3000, 0, {}, kLargePage)}),
    caseName);

// A charge batch for each processor is left out of the size named where
// the cgroup bounds the budget, and a size that fits is still taken.
TEST(BudgetForTest, UncertainBatchesLeftOutOfTheSizeNamed) {
  const MemoryBudget budget =
      budgetFor(Facts()
                    .available(kPlenty)
                    .group({300'000'000, 100'000'000, kUnknown})
                    .processors(4));
  const auto fitIn = [](std::uint64_t bytes) {
    return static_cast<std::int32_t>(largestMaxSizeFor(bytes));
  };
  EXPECT_EQ(fitIn(200'000'000 - 4 * kBatch), budget.largestMaxSize());
  EXPECT_TRUE(budget.takes(fitIn(200'000'000)));
  EXPECT_FALSE(budget.takes(fitIn(200'000'000) + 1));
}

} // namespace
} // namespace stack_of_strings
