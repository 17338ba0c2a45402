// The facts of what Windows says of memory (memory_probe.h), on literal
// figures, and this process's own.
#include "memory_probe.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace stack_of_strings {
namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

TEST(FactsOfTest, TheLowerOfPhysicalAndCommitIsAvailable) {
  WindowsMemory memory;
  memory.availablePhysical = 8'000'000'000;
  memory.availableCommit = 3'000'000'000;
  memory.availableVirtual = 140'000'000'000'000;
  memory.pageBytes = 4096;
  const MemoryFacts facts = factsOf(memory);
  EXPECT_EQ(3'000'000'000u, facts.available);
  EXPECT_EQ(140'000'000'000'000u, facts.unmapped);
  EXPECT_EQ(4096u, facts.pageBytes);
  EXPECT_TRUE(facts.groups.empty());
  memory.availableCommit = 9'000'000'000;
  EXPECT_EQ(8'000'000'000u, factsOf(memory).available);
}

TEST(FactsOfTest, AJobsLimitBoundsAsACgroupsDoes) {
  WindowsMemory memory;
  memory.jobLimit = 200'000'000;
  memory.committed = 10'000'000;
  const MemoryFacts facts = factsOf(memory);
  ASSERT_EQ(1u, facts.groups.size());
  EXPECT_EQ((MemoryFacts::Group{200'000'000, 10'000'000, kUnknown}),
            facts.groups.front());
  EXPECT_GT(budgetFor(facts).largestMaxSize(), 0);
  EXPECT_LT(budgetFor(facts).largestMaxSize(),
            budgetFor(factsOf(WindowsMemory{})).largestMaxSize());
}

TEST(FactsOfTest, WhatIsUnknownIsNoLimit) {
  const MemoryFacts facts = factsOf(WindowsMemory{});
  EXPECT_EQ(kUnknown, facts.available);
  EXPECT_EQ(kUnknown, facts.unmapped);
  EXPECT_TRUE(facts.groups.empty());
  EXPECT_EQ(2147483647, budgetFor(facts).largestMaxSize());
}

TEST(ThisProcessMemoryTest, SaysWhatTheSystemHas) {
  const WindowsMemory memory = thisProcessMemory();
  EXPECT_NE(kUnknown, memory.availablePhysical);
  EXPECT_NE(kUnknown, memory.availableCommit);
  EXPECT_NE(kUnknown, memory.availableVirtual);
  EXPECT_LT(0u, memory.availablePhysical);
  EXPECT_NE(kUnknown, memory.pageBytes);
}

} // namespace
} // namespace stack_of_strings
