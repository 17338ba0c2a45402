#include "memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

struct MeminfoCase {
  const char* name;
  std::string text;
  std::uint64_t expected;
};

void PrintTo(const MeminfoCase& c, std::ostream* os) {
  *os << c.name;
}

class AvailableMemoryTest : public ::testing::TestWithParam<MeminfoCase> {};

TEST_P(AvailableMemoryTest, ReadsMemAvailable) {
  std::istringstream meminfo(GetParam().text);
  EXPECT_EQ(GetParam().expected, availableMemory(meminfo));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AvailableMemoryTest,
    ::testing::Values(MeminfoCase{"AsLinuxWritesIt",
                                  "MemTotal:       24680700 kB\n"
                                  "MemFree:        24152316 kB\n"
                                  "MemAvailable:   24349476 kB\n"
                                  "Buffers:           12000 kB\n",
                                  24349476ULL * 1024},
                      MeminfoCase{"OlderKernelWithoutIt",
                                  "MemTotal:       24680700 kB\n"
                                  "MemFree:        24152316 kB\n",
                                  0},
                      MeminfoCase{"NotMeminfo", "no numbers here\n", 0},
                      MeminfoCase{"Empty", "", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(MemoryBudgetTest, ThisMachineSaysSomething) {
  EXPECT_LT(0u, memoryBudget().bytes());
}

TEST(MemoryBudgetTest, LargestCapacityIsSlotsOfOneStringEach) {
  constexpr std::uint64_t kSlot = sizeof(std::string);
  EXPECT_EQ(0, MemoryBudget(0).largestCapacity());
  EXPECT_EQ(0, MemoryBudget(kSlot - 1).largestCapacity());
  EXPECT_EQ(100, MemoryBudget(100 * kSlot).largestCapacity());
  EXPECT_EQ(99, MemoryBudget(100 * kSlot - 1).largestCapacity());
  EXPECT_EQ(2147483647, MemoryBudget(2147483648ULL * kSlot).largestCapacity());
  EXPECT_EQ(2147483647, MemoryBudget(UINT64_MAX).largestCapacity());
}

// Text takes a third of what the slots leave, less what is held; never
// less than a string holds without storage of its own.
TEST(MemoryBudgetTest, WordLimitIsAThirdOfWhatIsLeft) {
  const MemoryBudget budget(2 * sizeof(std::string) + 3000);
  EXPECT_EQ(1000u, budget.wordLimit(2, 0));
  EXPECT_EQ(600u, budget.wordLimit(2, 400));
  EXPECT_EQ(std::string().capacity(), budget.wordLimit(2, 990));
  EXPECT_EQ(std::string().capacity(), budget.wordLimit(2, 5000));
  EXPECT_EQ(std::string().capacity(), MemoryBudget(0).wordLimit(0, 0));
  EXPECT_EQ(1000u + sizeof(std::string) / 3, budget.wordLimit(1, 0));
}

} // namespace
