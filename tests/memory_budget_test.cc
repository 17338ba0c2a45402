// The budget's rule in the README's numbers: 64 KiB for the stack's own
// use, 50 bytes a slot, a third of what they leave for text, and nothing
// for a word of up to 15 bytes.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

// Text takes a third of what the slots leave, less what is held; never
// less than the 15 bytes a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(kStack + 2 * 50ULL + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(2, 0));
  EXPECT_EQ(600u, budget.wordLimit(2, 400));
  EXPECT_EQ(15u, budget.wordLimit(2, 990));
  EXPECT_EQ(15u, budget.wordLimit(2, 5000));
  EXPECT_EQ(15u, MemoryBudget(0).wordLimit(0, 0));
  EXPECT_EQ(15u, MemoryBudget(kStack).wordLimit(1, 0));
  EXPECT_EQ(1016u, budget.wordLimit(1, 0));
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
TEST(MemoryBudgetTest, HeapBytesOnlyPastTheSlot) {
  EXPECT_EQ(0u, MemoryBudget::heapBytes(std::string(15, 'w')));
  EXPECT_LE(16u, MemoryBudget::heapBytes(std::string(16, 'w')));
  std::string kept(1000, 'w');
  kept = "a";
  EXPECT_LE(1000u, MemoryBudget::heapBytes(kept)) << "storage kept counts";
}

} // namespace
