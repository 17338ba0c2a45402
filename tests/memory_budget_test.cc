// The budget's rule in the README's numbers: slots of 32 bytes, a third of
// what they leave for text, and nothing for a word of up to 15 bytes.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(MemoryBudgetTest, LargestCapacityIsSlotsOf32Bytes) {
  EXPECT_EQ(0, MemoryBudget(0).largestCapacity());
  EXPECT_EQ(0, MemoryBudget(31).largestCapacity());
  EXPECT_EQ(100, MemoryBudget(3200).largestCapacity());
  EXPECT_EQ(99, MemoryBudget(3199).largestCapacity());
  EXPECT_EQ(2147483647, MemoryBudget(2147483648ULL * 32).largestCapacity());
  EXPECT_EQ(2147483647, MemoryBudget(UINT64_MAX).largestCapacity());
}

// Text takes a third of what the slots leave, less what is held; never
// less than the 15 bytes a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(2 * 32 + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(2, 0));
  EXPECT_EQ(600u, budget.wordLimit(2, 400));
  EXPECT_EQ(15u, budget.wordLimit(2, 990));
  EXPECT_EQ(15u, budget.wordLimit(2, 5000));
  EXPECT_EQ(15u, MemoryBudget(0).wordLimit(0, 0));
  EXPECT_EQ(1010u, budget.wordLimit(1, 0));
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
