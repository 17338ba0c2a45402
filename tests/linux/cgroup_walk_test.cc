// The memory cgroups the process is in, and the limits up from its own
// (cgroup_walk.h), read from texts a test hands over.
#include "case_name.h"
#include "cgroup_walk.h"
#include "fake_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace stack_of_strings {

// So that a failed comparison shows the groups read.
inline void PrintTo(const CgroupUse& g, std::ostream* os) {
  *os << "{limit " << g.limit << ", usage " << g.usage << ", inactive file "
      << g.inactiveFile << "}";
}

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
using Group = CgroupUse;

// The lines of /proc/self/mountinfo for the two kinds of hierarchy.
const std::string kV2Mount = "42 23 0:39 / /sys/fs/cgroup rw - cgroup2 "
                             "cgroup2 rw,nsdelegate\n";
const std::string kV1Mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime "
                             "- cgroup cgroup rw,memory\n";
const std::string kOtherMount = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime "
                                "- cgroup cgroup rw,cpu\n";

// A mountinfo of a hundred other mounts, about 9 KB, then `last`.
std::string manyMountsThen(const std::string& last) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += std::to_string(100 + i) + " 23 0:" + std::to_string(50 + i) +
            " / /srv/volumes/volume-" + std::to_string(i) +
            " rw,relatime shared:1 - ext4 /dev/vdb" + std::to_string(i) +
            " rw\n";
  }
  return text + last;
}

struct CgroupCase : Named {
  std::string cgroup;                       // /proc/self/cgroup
  std::string mountinfo;                    // /proc/self/mountinfo
  std::map<std::string, std::string> files; // besides those two
  std::vector<Group> expected;
};

class CgroupGroupsTest : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupGroupsTest, EveryGroupWithALimit) {
  const CgroupCase& c = GetParam();
  FakeFiles files(c.files);
  files.add("/proc/self/cgroup", c.cgroup);
  files.add("/proc/self/mountinfo", c.mountinfo);
  EXPECT_EQ(c.expected, limitedGroups(files, ownCgroups(files)));
}

const std::string kV2 = "/sys/fs/cgroup";
const std::string kV1 = "/sys/fs/cgroup/memory";

INSTANTIATE_TEST_SUITE_P(
    Cases, CgroupGroupsTest,
    ::testing::Values(
        CgroupCase{{"V2OwnGroup"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "209715200\n"},
                    {kV2 + "/app/memory.current", "10485760\n"}},
                   {{209715200, 10485760, kUnknown}}},
        CgroupCase{{"V2AncestorsUpToTheMount"},
                   "0::/services/app\n",
                   kV2Mount,
                   {{kV2 + "/services/app/memory.max", "900000\n"},
                    {kV2 + "/services/app/memory.current", "1000\n"},
                    {kV2 + "/services/memory.max", "500000\n"},
                    {kV2 + "/services/memory.current", "300000\n"},
                    {kV2 + "/memory.max", "100\n"}},
                   {{900000, 1000, kUnknown},
                    {500000, 300000, kUnknown},
                    {100, kUnknown, kUnknown}}},
        CgroupCase{{"V2GroupWithoutALimitIsLeftOut"},
                   "0::/services/app\n",
                   kV2Mount,
                   {{kV2 + "/services/app/memory.max", "max\n"},
                    {kV2 + "/services/app/memory.current", "1000\n"},
                    {kV2 + "/services/memory.max", "500000\n"},
                    {kV2 + "/services/memory.current", "300000\n"}},
                   {{500000, 300000, kUnknown}}},
        CgroupCase{{"V2ContainersOwnGroupAtTheMountsTop"},
                   "0::/\n",
                   kV2Mount,
                   {{kV2 + "/memory.max", "104857600\n"},
                    {kV2 + "/memory.current", "4857600\n"}},
                   {{104857600, 4857600, kUnknown}}},
        CgroupCase{{"V2GroupBelowAMountRootThatIsNotTheTop"},
                   "0::/kubepods/pod1/app\n",
                   "42 23 0:39 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 "
                   "cgroup2 rw\n",
                   {{kV2 + "/app/memory.max", "90000\n"},
                    {kV2 + "/app/memory.current", "1000\n"},
                    {kV2 + "/memory.max", "80000\n"},
                    {kV2 + "/memory.current", "30000\n"}},
                   {{90000, 1000, kUnknown}, {80000, 30000, kUnknown}}},
        // The mount's root /a does not hold the group /ab: it is another
        // namespace's, and what the mount shows is its top.
        CgroupCase{{"V2MountRootIsAWholeComponent"},
                   "0::/ab\n",
                   "42 23 0:39 /a /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
                   {{kV2 + "/memory.max", "80000\n"},
                    {kV2 + "/memory.current", "30000\n"},
                    {kV2 + "/b/memory.max", "1000\n"}},
                   {{80000, 30000, kUnknown}}},
        CgroupCase{{"V1MountRootIsAWholeComponent"},
                   "4:memory:/docker/abc\n",
                   "36 32 0:33 /docker/ab /sys/fs/cgroup/memory rw - cgroup "
                   "cgroup rw,memory\n",
                   {{kV1 + "/memory.limit_in_bytes", "70000\n"},
                    {kV1 + "/memory.usage_in_bytes", "10000\n"},
                    {kV1 + "/c/memory.limit_in_bytes", "1000\n"}},
                   {{70000, 10000, kUnknown}}},
        CgroupCase{{"V1GroupBelowAMountRootThatIsNotTheTop"},
                   "4:memory:/docker/abc/job\n",
                   "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup "
                   "cgroup rw,memory\n",
                   {{kV1 + "/job/memory.limit_in_bytes", "70000\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "10000\n"}},
                   {{70000, 10000, kUnknown}}},
        CgroupCase{{"V2InactiveFileCache"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "104857600\n"},
                    {kV2 + "/app/memory.current", "102760448\n"},
                    {kV2 + "/app/memory.stat",
                     "anon 1048576\nfile 101711872\nactive_file 1048576\n"
                     "inactive_file 100663296\n"}},
                   {{104857600, 102760448, 100663296}}},
        CgroupCase{{"V2AncestorsCacheToo"},
                   "0::/services/app\n",
                   kV2Mount,
                   {{kV2 + "/services/app/memory.max", "max\n"},
                    {kV2 + "/services/memory.max", "500000\n"},
                    {kV2 + "/services/memory.current", "450000\n"},
                    {kV2 + "/services/memory.stat", "inactive_file 200000\n"}},
                   {{500000, 450000, 200000}}},
        CgroupCase{{"V1TotalInactiveFile"},
                   "4:memory:/job\n",
                   kV1Mount,
                   {{kV1 + "/job/memory.limit_in_bytes", "104857600\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "102760448\n"},
                    {kV1 + "/job/memory.stat",
                     "cache 101711872\ninactive_file 50000000\n"
                     "hierarchical_memory_limit 104857600\n"
                     "total_inactive_file 100663296\n"}},
                   {{104857600, 102760448, 100663296},
                    {104857600, 102760448, 100663296}}},
        CgroupCase{{"V2MountedAtAPathWithASpace"},
                   "0::/app\n",
                   "42 23 0:39 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 "
                   "rw\n",
                   {{"/sys/fs/my cgroup/app/memory.max", "7000\n"},
                    {"/sys/fs/my cgroup/app/memory.current", "2000\n"}},
                   {{7000, 2000, kUnknown}}},
        CgroupCase{{"V1MountedAtAPathWithEveryEscape"},
                   "4:memory:/job\n",
                   "36 32 0:33 / /sys/a\\011b\\012c\\134d rw - cgroup cgroup "
                   "rw,memory\n",
                   {{"/sys/a\tb\nc\\d/job/memory.limit_in_bytes", "9000\n"},
                    {"/sys/a\tb\nc\\d/job/memory.usage_in_bytes", "1000\n"}},
                   {{9000, 1000, kUnknown}}},
        CgroupCase{{"V2RootWithAnEscape"},
                   "0::/my pod/app\n",
                   "42 23 0:39 /my\\040pod /sys/fs/cgroup rw - cgroup2 "
                   "cgroup2 rw\n",
                   {{kV2 + "/app/memory.max", "6000\n"},
                    {kV2 + "/app/memory.current", "1000\n"}},
                   {{6000, 1000, kUnknown}}},
        CgroupCase{{"V2MaxEverywhere"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "max\n"},
                    {kV2 + "/app/memory.current", "1000\n"}},
                   {}},
        CgroupCase{{"V2UsageMissing"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "1000\n"}},
                   {{1000, kUnknown, kUnknown}}},
        CgroupCase{{"V2GarbageIsNoLimit"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "lots\n"},
                    {kV2 + "/app/memory.current", "1000\n"}},
                   {}},
        CgroupCase{{"V2NamespaceShowsTheTop"},
                   "0::/\n",
                   "42 23 0:39 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 "
                   "cgroup2 rw\n",
                   {{kV2 + "/memory.max", "4096\n"},
                    {kV2 + "/memory.current", "96\n"}},
                   {{4096, 96, kUnknown}}},
        CgroupCase{{"V1LimitAndUsage"},
                   "9:pids:/\n4:memory:/jobs/job1\n0::/\n",
                   kOtherMount + kV1Mount,
                   {{kV1 + "/jobs/job1/memory.limit_in_bytes", "209715200\n"},
                    {kV1 + "/jobs/job1/memory.usage_in_bytes", "5242880\n"}},
                   {{209715200, 5242880, kUnknown}}},
        CgroupCase{
            {"V1HierarchicalLimit"},
            "4:memory:/job\n",
            kV1Mount,
            {{kV1 + "/job/memory.limit_in_bytes", "9223372036854771712\n"},
             {kV1 + "/job/memory.usage_in_bytes", "1000\n"},
             {kV1 + "/job/memory.stat",
              "cache 0\nhierarchical_memory_limit 801000\n"}},
            {{801000, 1000, kUnknown}}},
        CgroupCase{
            {"V1UnlimitedEverywhere"},
            "4:memory:/job\n",
            kV1Mount,
            {{kV1 + "/job/memory.limit_in_bytes", "9223372036854771712\n"},
             {kV1 + "/job/memory.usage_in_bytes", "1000\n"},
             {kV1 + "/job/memory.stat",
              "hierarchical_memory_limit 9223372036854771712\n"},
             {kV1 + "/memory.limit_in_bytes", "9223372036854771712\n"}},
            {}},
        CgroupCase{{"V1AndV2"},
                   "4:memory:/job\n0::/app\n",
                   kV2Mount + kV1Mount,
                   {{kV1 + "/job/memory.limit_in_bytes", "90000\n"},
                    {kV1 + "/job/memory.usage_in_bytes", "0\n"},
                    {kV2 + "/app/memory.max", "70000\n"},
                    {kV2 + "/app/memory.current", "0\n"}},
                   {{70000, 0, kUnknown}, {90000, 0, kUnknown}}},
        // A mountinfo of many mounts is longer than one read brings.
        CgroupCase{{"V2MountPastTheFirstRead"},
                   "0::/app\n",
                   manyMountsThen(kV2Mount),
                   {{kV2 + "/app/memory.max", "209715200\n"},
                    {kV2 + "/app/memory.current", "10485760\n"}},
                   {{209715200, 10485760, kUnknown}}},
        // Of a hierarchy mounted twice, the first mount is the one read.
        CgroupCase{{"V2FirstOfTwoMounts"},
                   "0::/app\n",
                   kV2Mount + "43 23 0:39 / /mnt/again rw - cgroup2 cgroup2 "
                              "rw\n",
                   {{kV2 + "/app/memory.max", "209715200\n"},
                    {kV2 + "/app/memory.current", "10485760\n"}},
                   {{209715200, 10485760, kUnknown}}},
        // A group that is no path stays where it is: nothing above the
        // mount is read.
        CgroupCase{{"V2GroupThatIsNoPath"},
                   "0::app\n",
                   kV2Mount,
                   {{"/sys/fs/cgroupapp/memory.max", "5000\n"},
                    {"/sys/fs/memory.max", "100\n"}},
                   {{5000, kUnknown, kUnknown}}},
        // A limit of 4 GiB or more is a limit: an 8 GB container's.
        CgroupCase{{"V2LimitPastFourGiB"},
                   "0::/app\n",
                   kV2Mount,
                   {{kV2 + "/app/memory.max", "8000000000\n"},
                    {kV2 + "/app/memory.current", "10485760\n"}},
                   {{8'000'000'000, 10485760, kUnknown}}},
        CgroupCase{{"V1LimitPastFourGiB"},
                   "4:memory:/app\n",
                   kV1Mount,
                   {{kV1 + "/app/memory.limit_in_bytes", "8000000000\n"},
                    {kV1 + "/app/memory.usage_in_bytes", "10485760\n"}},
                   {{8'000'000'000, 10485760, kUnknown}}},
        // A hierarchy is mounted, but the process has no group in it: the
        // limits of the mount's top bound others, not it.
        CgroupCase{{"V1MountedWithNoGroupOfTheProcess"},
                   "9:pids:/\n",
                   kV1Mount,
                   {{kV1 + "/memory.limit_in_bytes", "70000\n"},
                    {kV1 + "/memory.usage_in_bytes", "10000\n"}},
                   {}},
        CgroupCase{{"V2MountedWithNoGroupOfTheProcess"},
                   "4:memory:/app\n",
                   kV2Mount,
                   {{kV2 + "/memory.max", "70000\n"},
                    {kV2 + "/memory.current", "10000\n"}},
                   {}},
        CgroupCase{{"NoMemoryController"}, "9:pids:/\n", kOtherMount, {}, {}},
        CgroupCase{{"NothingToRead"}, "", "", {}, {}}),
    caseName);

TEST(CgroupGroupsTest, NoProcAtAll) {
  SystemFiles nowhere("/nonexistent");
  EXPECT_EQ(std::vector<Group>{}, limitedGroups(nowhere, ownCgroups(nowhere)));
}

} // namespace
} // namespace stack_of_strings
