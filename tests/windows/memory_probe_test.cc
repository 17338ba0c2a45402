// The facts of what Windows says of memory (memory_probe.h), on literal
// figures, and this process's own.
#include "memory_probe.h"

#include "memory_rule.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>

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
  EXPECT_EQ((std::vector<MemoryBound>{{3'000'000'000}, {140'000'000'000'000}}),
            facts.bounds);
  EXPECT_EQ(4096u, facts.pageBytes);
  memory.availableCommit = 9'000'000'000;
  EXPECT_EQ(MemoryBound{8'000'000'000}, factsOf(memory).bounds.front());
}

// A job's limit bounds less what the process has committed, and nothing of
// it is uncertain: Windows does not charge a job in batches.
TEST(FactsOfTest, AJobsLimitLessWhatIsCommitted) {
  WindowsMemory memory;
  memory.jobLimit = 200'000'000;
  memory.committed = 10'000'000;
  const MemoryFacts facts = factsOf(memory);
  EXPECT_EQ((std::vector<MemoryBound>{{190'000'000, 0}}), facts.bounds);
  EXPECT_EQ(MemoryBudget(190'000'000, 0, {}, kLargePageBytes),
            budgetFor(facts));
}

// With no bound, the size named is the largest the rule allows at all:
// 2147483647 where pointers have 64 bits, and what one block may hold
// where they have 32 (the page unknown, counted as one of 64 KiB).
TEST(FactsOfTest, WhatIsUnknownIsNoLimit) {
  const MemoryFacts facts = factsOf(WindowsMemory{});
  EXPECT_TRUE(facts.bounds.empty());
  EXPECT_EQ(largestMaxSizeFor(UINT64_MAX, kLargePageBytes),
            budgetFor(facts).largestMaxSize());
  if (sizeof(void*) == 8) {
    EXPECT_EQ(2147483647, budgetFor(facts).largestMaxSize());
  }
}

// In a job whose processes may commit at most 3 GiB, as a CI runner or a
// container may put the program, that limit is the job's, and what the
// process has committed is below it.
TEST(ThisProcessMemoryTest, ReadsTheLimitOfItsJob) {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(nullptr, job);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limits.ProcessMemoryLimit = std::size_t{3} << 30;
  ASSERT_NE(0, SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                       &limits, sizeof limits));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
  QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &kept,
                            sizeof kept, nullptr);
  if ((kept.BasicLimitInformation.LimitFlags &
       JOB_OBJECT_LIMIT_PROCESS_MEMORY) == 0) {
    CloseHandle(job);
    GTEST_SKIP() << "this system keeps no memory limit for a job (wine 8 "
                    "takes one and forgets it)";
  }
  if (AssignProcessToJobObject(job, GetCurrentProcess()) == 0) {
    CloseHandle(job);
    GTEST_SKIP() << "this process cannot join a job here: error "
                 << GetLastError();
  }
  const WindowsMemory memory = thisProcessMemory();
  CloseHandle(job);
  EXPECT_EQ(std::uint64_t{3} << 30, memory.jobLimit);
  EXPECT_LT(0u, memory.committed);
  EXPECT_GT(memory.jobLimit, memory.committed);
}

TEST(ThisProcessMemoryTest, SaysWhatTheSystemHas) {
  const WindowsMemory memory = thisProcessMemory();
  EXPECT_NE(kUnknown, memory.availablePhysical);
  EXPECT_NE(kUnknown, memory.availableCommit);
  EXPECT_NE(kUnknown, memory.availableVirtual);
  EXPECT_LT(0u, memory.availablePhysical);
  EXPECT_NE(kUnknown, memory.pageBytes);
}

// Blocks are rounded up to pages of the system's page size, not to the
// 64 KiB in which Windows hands out address space: counted so, smaller
// sizes would be named than fit.
TEST(ThisProcessMemoryTest, PagesOfThePageSizeNotTheGranularity) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  if (system.dwAllocationGranularity == system.dwPageSize) {
    GTEST_SKIP() << "the two are told apart only where they differ";
  }
  EXPECT_EQ(system.dwPageSize, thisProcessMemory().pageBytes);
}

} // namespace
} // namespace stack_of_strings
