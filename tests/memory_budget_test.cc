// The budget's rule in the README's numbers: 64 KiB for the stack's own
// use, 50 bytes a slot, a third of what they leave for text, and nothing
// for a word of up to 15 bytes; and the budget as the least of what the
// machine, the cgroups and the limits allow.
#include "memory_budget.h"
#include "stack_costs.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// So that a failed comparison says the sizes the budgets name.
inline void PrintTo(const MemoryBudget& budget, std::ostream* os) {
  *os << "{largest capacity " << budget.largestCapacity() << "}";
}

namespace {

constexpr std::uint64_t kStack = 64 * 1024ULL;

TEST(MemoryBudgetTest, LargestCapacityIsSlotsOf50Bytes) {
  EXPECT_EQ(0, MemoryBudget(0).largestCapacity());
  EXPECT_EQ(0, MemoryBudget(kStack).largestCapacity());
  EXPECT_EQ(0, MemoryBudget(kStack + 49).largestCapacity());
  EXPECT_EQ(1, MemoryBudget(kStack + 50).largestCapacity());
  EXPECT_EQ(100, MemoryBudget(kStack + 5000).largestCapacity());
  EXPECT_EQ(99, MemoryBudget(kStack + 4999).largestCapacity());
  EXPECT_EQ(2147483647,
            MemoryBudget(kStack + 2147483648ULL * 50).largestCapacity());
  EXPECT_EQ(2147483647, MemoryBudget(UINT64_MAX).largestCapacity());
}

// What a stack of `slots` holding `held` bytes on the heap costs.
StackCost stackOf(std::uint64_t slots, std::uint64_t held) {
  return {kStack + slots * 50, held};
}

// Text takes a third of what the slots leave, less what is held; never
// less than the 15 bytes a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(kStack + 2 * 50ULL + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(stackOf(2, 0)));
  EXPECT_EQ(600u, budget.wordLimit(stackOf(2, 400)));
  EXPECT_EQ(15u, budget.wordLimit(stackOf(2, 990)));
  EXPECT_EQ(15u, budget.wordLimit(stackOf(2, 5000)));
  EXPECT_EQ(15u, MemoryBudget(0).wordLimit(stackOf(0, 0)));
  EXPECT_EQ(15u, MemoryBudget(kStack).wordLimit(stackOf(1, 0)));
  EXPECT_EQ(1016u, budget.wordLimit(stackOf(1, 0)));
}

// Bytes that may be gone when measured again are not in the size named,
// but a size that fits what was measured is taken.
TEST(MemoryBudgetTest, UncertainBytesAreNotNamedButTaken) {
  const MemoryBudget budget(kStack + 5000, 500);
  EXPECT_EQ(90, budget.largestCapacity());
  EXPECT_TRUE(budget.takes(90));
  EXPECT_TRUE(budget.takes(100));
  EXPECT_FALSE(budget.takes(101));
  EXPECT_EQ(0, MemoryBudget(100, 5000).largestCapacity());
  // Less what is made before the stack, the uncertainty kept.
  EXPECT_EQ(80, budget.less(500).largestCapacity());
  EXPECT_FALSE(budget.less(500).takes(91));
  EXPECT_EQ(0, budget.less(UINT64_MAX).largestCapacity());
}

// A string takes heap storage only past the 15 bytes its slot holds.
TEST(StackCostsTest, HeapBytesOnlyPastTheSlot) {
  EXPECT_EQ(0u, stack_costs::heapBytes(std::string(15, 'w')));
  EXPECT_LE(16u, stack_costs::heapBytes(std::string(16, 'w')));
  std::string kept(1000, 'w');
  kept = "a";
  EXPECT_LE(1000u, stack_costs::heapBytes(kept)) << "storage kept counts";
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

// Builds the facts of a case field by field.
struct Facts {
  MemoryFacts facts;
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
  operator MemoryFacts() const { return facts; } // NOLINT(*-explicit-*)
};

constexpr std::uint64_t kPlenty = 85'000'000ULL * 1024;
constexpr std::uint64_t kBatches4 = 4 * kChargeBatchBytes;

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
                  MemoryBudget(200'000, kChargeBatchBytes)},
        FactsCase{{"InactiveFileCacheIsFree"},
                  Facts().available(kPlenty).group({104'857'600, 102'760'448,
                                                    100'663'296}),
                  MemoryBudget(104'857'600 - 102'760'448 + 100'663'296,
                               kChargeBatchBytes)},
        FactsCase{{"CacheOverTheUsageLeavesTheLimit"},
                  Facts().available(kPlenty).group({5000, 1000, 3000}),
                  MemoryBudget(5000, kChargeBatchBytes)},
        FactsCase{{"UsageUnknownIsNone"},
                  Facts().available(kPlenty).group({1000, kUnknown, 500}),
                  MemoryBudget(1000, kChargeBatchBytes)},
        FactsCase{{"GroupOverItsLimit"},
                  Facts().available(kPlenty).group({1000, 5000, kUnknown}),
                  MemoryBudget(0, kChargeBatchBytes)},
        FactsCase{{"NoUncertaintyWhereTheGroupDoesNotBound"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(100'065'536, 0)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(100'065'536)}),
    caseName);

// A charge batch for each processor is left out of the size named where
// the cgroup bounds the budget, and a size that fits is still taken.
TEST(BudgetForTest, UncertainBatchesLeftOutOfTheSizeNamed) {
  const MemoryBudget budget =
      budgetFor(Facts()
                    .available(kPlenty)
                    .group({300'000'000, 100'000'000, kUnknown})
                    .processors(4));
  EXPECT_EQ((200'000'000 - 4 * 262144 - 65536) / 50, budget.largestCapacity());
  EXPECT_TRUE(budget.takes((200'000'000 - 65536) / 50));
  EXPECT_FALSE(budget.takes((200'000'000 - 65536) / 50 + 1));
}

} // namespace
