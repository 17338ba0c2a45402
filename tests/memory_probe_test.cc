#include "memory_probe.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// One text, the key to look for and the value wanted. `expected` is in bytes although the text
// counts in kB, so a case multiplies by 1024: "VmSize:\t 7 kB" has to give 7168.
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

// MemFree and MemAvailable differ, and MemFree comes first, so a lookup that settled for the wrong
// line would give another number.
const std::string kMeminfo = "MemTotal:       24680700 kB\n"
                             "MemFree:        24152316 kB\n"
                             "MemAvailable:   24349476 kB\n"
                             "Buffers:           12000 kB\n";
// The first lines hold words and no numbers, and the figures are padded with a tab and spaces: a
// lookup has to pass over the former and skip the latter.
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

  // Writes `text` at `path` below the fake root. `path` has to begin with a slash, since it is
  // appended to the root as a string.
  void file(const std::string& path, const std::string& text) const {
    // The strings are joined before they become a path: joining two filesystem paths with their /
    // operator would drop the root, because the right one is absolute.
    const std::filesystem::path full = root + path;
    // Directories that exist already are no error, so several files may share a parent.
    std::filesystem::create_directories(full.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the probe opens it.
    std::ofstream(full) << text;
  }

  std::string root;
};

// The lines of /proc/self/mountinfo for the two kinds of hierarchy.
const std::string kV2Mount = "42 23 0:39 / /sys/fs/cgroup rw - cgroup2 "
                             "cgroup2 rw,nsdelegate\n";
// The list after the last "cgroup" names the controllers of this hierarchy. It is the word memory
// there that makes this mount the one to read, not its type alone.
const std::string kV1Mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime "
                             "- cgroup cgroup rw,memory\n";
// A hierarchy of the same type without the memory controller. V1LimitAndUsage puts it before the
// memory mount, so taking the first cgroup mount that comes would find no limits.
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

// This and kV1 have to stay the mount points named in kV2Mount and kV1Mount, or the files of the
// cases land where the probe does not look.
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
        CgroupCase{{"V2ContainersOwnGroupAtTheMountsTop"},
                   "0::/\n",
                   kV2Mount,
                   {{kV2 + "/memory.max", "104857600\n"},
                    {kV2 + "/memory.current", "4857600\n"}},
                   100'000'000},
        CgroupCase{{"V2GroupBelowAMountRootThatIsNotTheTop"},
                   "0::/kubepods/pod1/app\n",
                   "42 23 0:39 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 "
                   "cgroup2 rw\n",
                   {{kV2 + "/app/memory.max", "max\n"},
                    {kV2 + "/app/memory.current", "1000\n"},
                    {kV2 + "/memory.max", "80000\n"},
                    {kV2 + "/memory.current", "30000\n"}},
                   50000},
        CgroupCase{{"V1GroupBelowAMountRootThatIsNotTheTop"},
                   "4:memory:/docker/abc/job\n",
                   "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup "
                   "cgroup rw,memory\n",
                   {{kV1 + "/job/memory.limit_in_bytes", "70000\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "10000\n"}},
                   60000},
        CgroupCase{{"V2InactiveFileCacheIsFree"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "104857600\n"},
                    {kV2 + "/app/memory.current", "102760448\n"},
                    {kV2 + "/app/memory.stat",
                     "anon 1048576\nfile 101711872\nactive_file 1048576\n"
                     "inactive_file 100663296\n"}},
                   104857600 - 102760448 + 100663296},
        CgroupCase{{"V2AncestorsCacheIsFreeToo"},
                   "0::/services/app\n",
                   kV2Mount,
                   {{kV2 + "/services/app/memory.max", "max\n"},
                    {kV2 + "/services/app/memory.current", "1000\n"},
                    {kV2 + "/services/memory.max", "500000\n"},
                    {kV2 + "/services/memory.current", "450000\n"},
                    {kV2 + "/services/memory.stat", "inactive_file 200000\n"}},
                   250000},
        CgroupCase{{"V2CacheOverTheUsageLeavesTheLimit"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "5000\n"},
                    {kV2 + "/app/memory.current", "1000\n"},
                    {kV2 + "/app/memory.stat", "inactive_file 3000\n"}},
                   5000},
        CgroupCase{{"V1TotalInactiveFileIsFree"},
                   "4:memory:/job\n",
                   kV1Mount,
                   {{kV1 + "/job/memory.limit_in_bytes", "104857600\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "102760448\n"},
                    {kV1 + "/job/memory.stat",
                     "cache 101711872\ninactive_file 50000000\n"
                     "hierarchical_memory_limit 104857600\n"
                     "total_inactive_file 100663296\n"}},
                   104857600 - 102760448 + 100663296},
        CgroupCase{{"V2MountedAtAPathWithASpace"},
                   "0::/app\n",
                   "42 23 0:39 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 "
                   "rw\n",
                   {{"/sys/fs/my cgroup/app/memory.max", "7000\n"},
                    {"/sys/fs/my cgroup/app/memory.current", "2000\n"}},
                   5000},
        CgroupCase{{"V1MountedAtAPathWithEveryEscape"},
                   "4:memory:/job\n",
                   "36 32 0:33 / /sys/a\\011b\\012c\\134d rw - cgroup cgroup "
                   "rw,memory\n",
                   {{"/sys/a\tb\nc\\d/job/memory.limit_in_bytes", "9000\n"},
                    {"/sys/a\tb\nc\\d/job/memory.usage_in_bytes", "1000\n"}},
                   8000},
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

// The budget is the least of what each source allows, each read for
// itself: MemAvailable, not MemFree; VmSize against the address-space
// limit and VmData against the data limit, as the caller gives them.
struct BudgetCase : Named {
  std::string meminfo; // /proc/meminfo; none where empty
  std::string status;  // /proc/self/status; none where empty
  std::uint64_t physicalBytes;
  std::uint64_t addressSpaceLimit;
  std::uint64_t dataLimit;
  std::uint64_t expected;
};

class BudgetBytesTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetBytesTest, LeastOfTheSources) {
  const BudgetCase& c = GetParam();
  FakeRoot fake;
  if (!c.meminfo.empty()) {
    fake.file("/proc/meminfo", c.meminfo);
  }
  if (!c.status.empty()) {
    fake.file("/proc/self/status", c.status);
  }
  const MemorySources sources{fake.root, c.physicalBytes, c.addressSpaceLimit,
                              c.dataLimit};
  EXPECT_EQ(c.expected, budgetBytes(sources));
}

constexpr std::uint64_t kNone = UINT64_MAX;
// Far more than any limit below.
const std::string kPlenty = "MemTotal: 90000000 kB\nMemFree: 80000000 kB\n"
                            "MemAvailable: 85000000 kB\n";
// 100,000 kB mapped, of which 20,000 kB are data.
const std::string kMapped = "Name:\tstack-of-strings\n"
                            "VmPeak:\t  120000 kB\n"
                            "VmSize:\t  100000 kB\n"
                            "VmData:\t   20000 kB\n";

INSTANTIATE_TEST_SUITE_P(
    Sources, BudgetBytesTest,
    ::testing::Values(
        BudgetCase{{"MemAvailableNotMemFree"},
                   "MemTotal: 9000 kB\nMemFree: 1000 kB\n"
                   "MemAvailable: 3000 kB\n",
                   "",
                   kNone,
                   kNone,
                   kNone,
                   3000ULL * 1024},
        BudgetCase{{"PhysicalWhereMemAvailableIsMissing"},
                   "MemTotal: 9000 kB\nMemFree: 1000 kB\n",
                   "",
                   5'000'000,
                   kNone,
                   kNone,
                   5'000'000},
        BudgetCase{{"AddressSpaceLessVmSize"},
                   kPlenty,
                   kMapped,
                   kNone,
                   200'000'000,
                   kNone,
                   200'000'000 - 100'000 * 1024},
        BudgetCase{{"DataLessVmData"},
                   kPlenty,
                   kMapped,
                   kNone,
                   kNone,
                   200'000'000,
                   200'000'000 - 20'000 * 1024},
        BudgetCase{{"BothLimitsTheLeast"},
                   kPlenty,
                   kMapped,
                   kNone,
                   150'000'000,
                   50'000'000,
                   50'000'000 - 20'000 * 1024},
        BudgetCase{{"LimitBelowWhatIsMapped"},
                   kPlenty,
                   kMapped,
                   kNone,
                   50'000'000,
                   kNone,
                   0},
        BudgetCase{{"NoStatusIsNothingMapped"},
                   kPlenty,
                   "",
                   kNone,
                   kNone,
                   7'000'000,
                   7'000'000},
        BudgetCase{{"NothingKnown"}, "", "", kNone, kNone, kNone, kNone}),
    caseName);

// The cgroups count too, read under the same root; where one bounds the
// budget, a charge batch for each processor is left out of the size named.
TEST(BudgetBytesTest, CgroupHeadroomCounts) {
  FakeRoot fake;
  fake.file("/proc/meminfo", kPlenty);
  fake.file("/proc/self/cgroup", "0::/app\n");
  fake.file("/proc/self/mountinfo", kV2Mount);
  fake.file(kV2 + "/app/memory.max", "300000000\n");
  fake.file(kV2 + "/app/memory.current", "100000000\n");
  const MemorySources sources{fake.root, kNone, kNone, kNone, 4};
  EXPECT_EQ(200'000'000u, budgetBytes(sources));
  // 64 KiB for the stack's own use, then 50 bytes a slot.
  const MemoryBudget budget = budgetFor(sources);
  EXPECT_EQ((200'000'000 - 65536) / 50, 3998689);
  EXPECT_EQ((200'000'000 - 4 * 262144 - 65536) / 50, budget.largestCapacity());
  EXPECT_TRUE(budget.takes(3998689));
  EXPECT_FALSE(budget.takes(3998690));
}

TEST(BudgetBytesTest, NoUncertaintyWhereTheCgroupDoesNotBound) {
  FakeRoot fake;
  fake.file("/proc/meminfo", kPlenty);
  fake.file("/proc/self/cgroup", "0::/app\n");
  fake.file("/proc/self/mountinfo", kV2Mount);
  fake.file(kV2 + "/app/memory.max", "300000000\n");
  fake.file(kV2 + "/app/memory.current", "100000000\n");
  const MemoryBudget budget =
      budgetFor({fake.root, kNone, 100'065'536, kNone, 4});
  EXPECT_EQ(2'000'000, budget.largestCapacity());
  EXPECT_FALSE(budget.takes(2'000'001));
}

} // namespace
