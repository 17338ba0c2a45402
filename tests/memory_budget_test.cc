#include "memory_budget.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct KibCase : Named {
  std::string text;
  const char* key;
  std::uint64_t expected;
};

class KibLineTest : public ::testing::TestWithParam<KibCase> {};

TEST_P(KibLineTest, ReadsTheLineInBytes) {
  std::istringstream text(GetParam().text);
  EXPECT_EQ(GetParam().expected, kibLine(text, GetParam().key));
}

const std::string kMeminfo = "MemTotal:       24680700 kB\n"
                             "MemFree:        24152316 kB\n"
                             "MemAvailable:   24349476 kB\n"
                             "Buffers:           12000 kB\n";
const std::string kStatus = "Name:\tstack-of-strings\n"
                            "State:\tS (sleeping)\n"
                            "VmSize:\t    5872 kB\n"
                            "VmData:\t     392 kB\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, KibLineTest,
    ::testing::Values(
        KibCase{
            {"MemAvailable"}, kMeminfo, "MemAvailable:", 24349476ULL * 1024},
        KibCase{{"OlderKernelWithoutIt"},
                "MemTotal:       24680700 kB\nMemFree:        24152316 kB\n",
                "MemAvailable:",
                UINT64_MAX},
        KibCase{{"VmSizeAfterWordsWithoutNumbers"},
                kStatus,
                "VmSize:",
                5872ULL * 1024},
        KibCase{{"VmData"}, kStatus, "VmData:", 392ULL * 1024},
        KibCase{{"NotANumber"}, "VmData:\tlots kB\n", "VmData:", UINT64_MAX},
        KibCase{{"Empty"}, "", "MemAvailable:", UINT64_MAX}),
    caseName);

// A /proc and a /sys of a test's own, in a directory removed afterwards.
class FakeRoot {
public:
  FakeRoot() {
    char name[] = "/tmp/stack-of-strings-root-XXXXXX";
    EXPECT_NE(nullptr, mkdtemp(name));
    root = name;
  }
  ~FakeRoot() { std::filesystem::remove_all(root); }
  FakeRoot(const FakeRoot&) = delete;
  FakeRoot& operator=(const FakeRoot&) = delete;

  void file(const std::string& path, const std::string& text) const {
    const std::filesystem::path full = root + path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full) << text;
  }

  std::string root;
};

// The lines of /proc/self/mountinfo for the two kinds of hierarchy.
const std::string kV2Mount = "42 23 0:39 / /sys/fs/cgroup rw - cgroup2 "
                             "cgroup2 rw,nsdelegate\n";
const std::string kV1Mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime "
                             "- cgroup cgroup rw,memory\n";
const std::string kOtherMount = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime "
                                "- cgroup cgroup rw,cpu\n";

struct CgroupCase : Named {
  std::string cgroup;                       // /proc/self/cgroup
  std::string mountinfo;                    // /proc/self/mountinfo
  std::map<std::string, std::string> files; // below the fake root
  std::uint64_t expected;
};

class CgroupHeadroomTest : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupHeadroomTest, LeastLimitLessUsage) {
  const CgroupCase& c = GetParam();
  FakeRoot fake;
  fake.file("/proc/self/cgroup", c.cgroup);
  fake.file("/proc/self/mountinfo", c.mountinfo);
  for (const auto& [path, text] : c.files) {
    fake.file(path, text);
  }
  EXPECT_EQ(c.expected, cgroupHeadroom(fake.root));
}

const std::string kV2 = "/sys/fs/cgroup";
const std::string kV1 = "/sys/fs/cgroup/memory";

INSTANTIATE_TEST_SUITE_P(
    Cases, CgroupHeadroomTest,
    ::testing::Values(
        CgroupCase{{"V2OwnGroup"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "209715200\n"},
                    {kV2 + "/app/memory.current", "10485760\n"}},
                   199229440},
        CgroupCase{{"V2AncestorIsTighter"},
                   "0::/services/app\n",
                   kV2Mount,
                   {{kV2 + "/services/app/memory.max", "max\n"},
                    {kV2 + "/services/app/memory.current", "1000\n"},
                    {kV2 + "/services/memory.max", "500000\n"},
                    {kV2 + "/services/memory.current", "300000\n"}},
                   200000},
        CgroupCase{{"V2MaxEverywhere"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "max\n"},
                    {kV2 + "/app/memory.current", "1000\n"}},
                   UINT64_MAX},
        CgroupCase{{"V2OverItsLimit"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "1000\n"},
                    {kV2 + "/app/memory.current", "5000\n"}},
                   0},
        CgroupCase{{"V2UsageMissingCountsAsNone"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "1000\n"}},
                   1000},
        CgroupCase{{"V2GarbageIsNoLimit"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "lots\n"},
                    {kV2 + "/app/memory.current", "1000\n"}},
                   UINT64_MAX},
        CgroupCase{{"V2NamespaceShowsTheTop"},
                   "0::/\n",
                   "42 23 0:39 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 "
                   "cgroup2 rw\n",
                   {{kV2 + "/memory.max", "4096\n"},
                    {kV2 + "/memory.current", "96\n"}},
                   4000},
        CgroupCase{{"V1LimitLessUsage"},
                   "9:pids:/\n4:memory:/jobs/job1\n0::/\n",
                   kOtherMount + kV1Mount,
                   {{kV1 + "/jobs/job1/memory.limit_in_bytes", "209715200\n"},
                    {kV1 + "/jobs/job1/memory.usage_in_bytes", "5242880\n"}},
                   204472320},
        CgroupCase{
            {"V1HierarchicalLimit"},
            "4:memory:/job\n",
            kV1Mount,
            {{kV1 + "/job/memory.limit_in_bytes", "9223372036854771712\n"},
             {kV1 + "/job/memory.usage_in_bytes", "1000\n"},
             {kV1 + "/job/memory.stat",
              "cache 0\nhierarchical_memory_limit 801000\n"}},
            800000},
        CgroupCase{{"V1AndV2TheLeast"},
                   "4:memory:/job\n0::/app\n",
                   kV2Mount + kV1Mount,
                   {{kV1 + "/job/memory.limit_in_bytes", "90000\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "0\n"},
                    {kV2 + "/app/memory.max", "70000\n"},
                    {kV2 + "/app/memory.current", "0\n"}},
                   70000},
        CgroupCase{
            {"NoMemoryController"}, "9:pids:/\n", kOtherMount, {}, UINT64_MAX},
        CgroupCase{{"NothingToRead"}, "", "", {}, UINT64_MAX}),
    caseName);

TEST(CgroupHeadroomTest, NoProcAtAll) {
  EXPECT_EQ(UINT64_MAX, cgroupHeadroom("/nonexistent"));
}

TEST(LimitHeadroomTest, WhatTheLimitLeaves) {
  EXPECT_EQ(UINT64_MAX, limitHeadroom(UINT64_MAX, 5000));
  EXPECT_EQ(3000u, limitHeadroom(8000, 5000));
  EXPECT_EQ(0u, limitHeadroom(4000, 5000));
  EXPECT_EQ(8000u, limitHeadroom(8000, UINT64_MAX));
}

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
