// The cost model (stack_costs.h), against the README's rule in this
// platform's std::string: a string's heap storage, and what a slot costs.
#include "stack_costs.h"

#include "memory_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace stack_of_strings {
namespace {

// A string takes heap storage only past what its slot holds.
TEST(StackCostsTest, HeapBytesOnlyPastTheSlot) {
  EXPECT_EQ(0u, stack_costs::heapBytes(std::string(inlineBytes(), 'w')));
  EXPECT_LE(inlineBytes() + 1,
            stack_costs::heapBytes(std::string(inlineBytes() + 1, 'w')));
  std::string kept(1000, 'w');
  kept = "a";
  EXPECT_LE(1000u, stack_costs::heapBytes(kept)) << "storage kept counts";
}

// Each slot costs its string, the entry of a string that lives inside it
// (or the place of one written from its slot, where that is larger), and a
// byte for the page tables: the README's rule, in this library's sizes.
TEST(StackCostsTest, ASlotAsTheRuleCountsIt) {
  EXPECT_EQ(slotBytes(), stack_costs::slotBytes());
  EXPECT_EQ(stackOwnBytes(kSmallPage), stack_costs::ownBytes(kSmallPage));
  EXPECT_EQ(stackOwnBytes(65536), stack_costs::ownBytes(65536));
}

} // namespace
} // namespace stack_of_strings
