// The run's budget from the facts measured before its buffers are made.
#include "memory_probe.h"
#include "memory_rule.h"
#include "program.h"

#include <gtest/gtest.h>

namespace stack_of_strings {
namespace {

// The budget is measured before the run makes its two buffers of 64 KiB,
// and names sizes only in what they leave: under an address-space limit
// that leaves 4 MiB beside what is mapped, whole slots after the stack's
// own 64 KiB.
TEST(RunBudgetTest, NamesSizesOnlyInWhatTheBuffersLeave) {
  MemoryFacts facts;
  facts.available = 1ULL << 40;
  facts.addressSpaceLimit = (6ULL << 20) + (4ULL << 20);
  facts.mapped = 6ULL << 20;
  facts.pageBytes = kSmallPage;
  EXPECT_EQ(largestMaxSizeFor((4 << 20) - 2 * 65536),
            runBudget(facts).largestMaxSize());
}

} // namespace
} // namespace stack_of_strings
