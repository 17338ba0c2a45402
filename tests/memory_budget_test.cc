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
  EXPECT_LT(0u, memoryBudget());
}

} // namespace
