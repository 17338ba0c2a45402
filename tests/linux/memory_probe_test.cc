#include "memory_probe.h"

#include "case_name.h"
#include "child_process.h"
#include "deadline.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {

// So that a failed comparison shows the groups read.
inline void PrintTo(const MemoryFacts::Group& g, std::ostream* os) {
  *os << "{limit " << g.limit << ", usage " << g.usage << ", inactive file "
      << g.inactiveFile << "}";
}

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
using Group = MemoryFacts::Group;

struct KibCase : Named {
  std::string text;
  const char* key;
  std::uint64_t expected;
};

class KibValueTest : public ::testing::TestWithParam<KibCase> {};

TEST_P(KibValueTest, ReadsTheLineInBytes) {
  EXPECT_EQ(GetParam().expected, kibValue(GetParam().text, GetParam().key));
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
    Cases, KibValueTest,
    ::testing::Values(
        KibCase{
            {"MemAvailable"}, kMeminfo, "MemAvailable:", 24349476ULL * 1024},
        KibCase{{"OlderKernelWithoutIt"},
                "MemTotal:       24680700 kB\nMemFree:        24152316 kB\n",
                "MemAvailable:",
                kUnknown},
        KibCase{{"VmSizeAfterWordsWithoutNumbers"},
                kStatus,
                "VmSize:",
                5872ULL * 1024},
        KibCase{{"VmData"}, kStatus, "VmData:", 392ULL * 1024},
        KibCase{{"NotANumber"}, "VmData:\tlots kB\n", "VmData:", kUnknown},
        KibCase{{"LastLineWithoutANewline"},
                "VmSize:\t 7 kB",
                "VmSize:",
                7ULL * 1024},
        KibCase{{"Empty"}, "", "MemAvailable:", kUnknown}),
    caseName);

// A /proc and a /sys of a test's own, in a directory removed afterwards.
class FakeRoot {
public:
  void file(const std::string& path, const std::string& text) const {
    const std::filesystem::path full = root + path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full) << text;
  }

  ScratchDir dir{"root"};
  const std::string& root = dir.path();
};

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
  std::map<std::string, std::string> files; // below the fake root
  std::vector<Group> expected;
};

class CgroupGroupsTest : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupGroupsTest, EveryGroupWithALimit) {
  const CgroupCase& c = GetParam();
  FakeRoot fake;
  fake.file("/proc/self/cgroup", c.cgroup);
  fake.file("/proc/self/mountinfo", c.mountinfo);
  for (const auto& [path, text] : c.files) {
    fake.file(path, text);
  }
  EXPECT_EQ(c.expected, readMemoryFacts(fake.root).groups);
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
        CgroupCase{{"NoMemoryController"}, "9:pids:/\n", kOtherMount, {}, {}},
        CgroupCase{{"NothingToRead"}, "", "", {}, {}}),
    caseName);

TEST(CgroupGroupsTest, NoProcAtAll) {
  EXPECT_EQ(std::vector<Group>{}, readMemoryFacts("/nonexistent").groups);
}

// The machine's and the process's own figures: MemAvailable, not MemFree;
// VmSize and VmData, from one read of the status.
TEST(ReadMemoryFactsTest, MeminfoAndStatus) {
  FakeRoot fake;
  fake.file("/proc/meminfo", kMeminfo);
  fake.file("/proc/self/status", kStatus);
  const MemoryFacts facts = readMemoryFacts(fake.root);
  EXPECT_EQ(24349476ULL * 1024, facts.available);
  EXPECT_EQ(5872ULL * 1024, facts.mapped);
  EXPECT_EQ(392ULL * 1024, facts.data);
}

TEST(ReadMemoryFactsTest, WhatIsMissingIsUnknown) {
  FakeRoot fake;
  fake.file("/proc/meminfo", "MemTotal: 9000 kB\nMemFree: 1000 kB\n");
  const MemoryFacts facts = readMemoryFacts(fake.root);
  EXPECT_EQ(kUnknown, facts.available);
  EXPECT_EQ(kUnknown, facts.physical) << "physical memory is no file's";
  EXPECT_EQ(kUnknown, facts.mapped);
  EXPECT_EQ(kUnknown, facts.data);
  EXPECT_EQ(kUnknown, facts.unmapped);
}

// Where pointers have 32 bits, the maps are read; a 64-bit address space
// is no limit, and they are not.
TEST(ReadMemoryFactsTest, MapsOnlyWherePointersHave32Bits) {
  FakeRoot fake;
  fake.file("/proc/self/maps", "00010000-00020000 r-xp 0 0:0 0 /p\n"
                               "00030000-00040000 rw-p 0 0:0 0\n");
  const MemoryFacts facts = readMemoryFacts(fake.root);
  if (sizeof(void*) < 8) {
    EXPECT_EQ(0x10000u, facts.unmapped);
    EXPECT_EQ((AddressGaps{0x10000, 0}), facts.gaps);
  } else {
    EXPECT_EQ(kUnknown, facts.unmapped);
    EXPECT_EQ(AddressGaps{}, facts.gaps);
  }
}

// What /proc/self/maps leaves: the gaps between mappings, none below the
// lowest nor the one the stack grows into; lines it cannot read are not
// mappings.
struct MapsCase : Named {
  std::string maps;
  std::uint64_t unmapped;
  AddressGaps gaps;
};

class UnmappedInTest : public ::testing::TestWithParam<MapsCase> {};

TEST_P(UnmappedInTest, GapsBetweenMappings) {
  const Unmapped found = unmappedIn(GetParam().maps);
  EXPECT_EQ(GetParam().unmapped, found.bytes);
  EXPECT_EQ(GetParam().gaps.largest, found.gaps.largest);
  EXPECT_EQ(GetParam().gaps.next, found.gaps.next);
}

// A static 32-bit program's, as Linux on x86-64 maps it.
const std::string kStaticMaps =
    "08048000-08049000 r--p 00000000 fe:00 10952857     /tmp/p\n"
    "08049000-080b7000 r-xp 00001000 fe:00 10952857     /tmp/p\n"
    "080ee000-080f1000 rw-p 00000000 00:00 0 \n"
    "093e8000-0940a000 rw-p 00000000 00:00 0            [heap]\n"
    "f7f12000-f7f16000 r--p 00000000 00:00 0            [vvar]\n"
    "f7f18000-f7f1a000 r-xp 00000000 00:00 0            [vdso]\n"
    "ffc10000-ffc31000 rw-p 00000000 00:00 0            [stack]\n";

INSTANTIATE_TEST_SUITE_P(
    Maps, UnmappedInTest,
    ::testing::Values(
        MapsCase{{"StaticProgram"},
                 kStaticMaps,
                 (0x080ee000 - 0x080b7000) + (0x093e8000 - 0x080f1000) +
                     (0xf7f12000 - 0x0940a000) + (0xf7f18000 - 0xf7f16000),
                 {0xf7f12000 - 0x0940a000, 0x093e8000 - 0x080f1000}},
        MapsCase{{"Empty"}, "", 0, {0, 0}},
        MapsCase{{"OneMapping"}, "00400000-00401000 r-xp 0 0:0 0\n", 0, {0, 0}},
        MapsCase{{"NoNewlineAtTheEnd"},
                 "00001000-00002000 r-xp 0 0:0 0\n00003000-00004000 r-xp",
                 0x1000,
                 {0x1000, 0}},
        MapsCase{{"UnreadableLinesSkipped"},
                 "00001000-00002000 r-xp\nnonsense\n-\n00005000-0000x000\n"
                 "00004000-00005000 r-xp\n",
                 0x2000,
                 {0x2000, 0}},
        MapsCase{{"NextOfEqualGaps"},
                 "1000-2000 a\n3000-4000 b\n5000-6000 c\n",
                 0x2000,
                 {0x1000, 0x1000}},
        MapsCase{{"AboveTheTopOf32Bits"},
                 "100000000-100001000 a\n200000000-200001000 b\n",
                 0xffff'f000,
                 {0xffff'f000, 0}}),
    caseName);

// What the probe makes of this process where every descriptor its soft
// limit allows is taken, as `ulimit -n 3` leaves a program with its three
// standard streams: it raises the soft limit to the hard one for its
// reads, and where the hard one is as low (`hardToo`), the files it could
// not open are not taken for files that say nothing. Run in a child of
// its own, whose limits these are; what it found comes back on a pipe.
struct Unread {
  bool unread = false;
  std::size_t groups = 0;
};

Unread probedWithNoDescriptorFree(bool hardToo) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t pid = checkedFork();
  if (pid == 0) {
    // The lowest free descriptor is the one the next open would get.
    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowest);
    const auto soft = static_cast<rlim_t>(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = soft;
    if (hardToo) {
      limit.rlim_max = soft;
    }
    setrlimit(RLIMIT_NOFILE, &limit);
    const MemoryFacts facts = thisProcessFacts();
    const char said[2] = {
        facts.unread ? 'u' : 'r',
        static_cast<char>('0' + std::min<std::size_t>(facts.groups.size(), 9))};
    _exit(write(ends[1], said, sizeof said) == sizeof said ? 0 : 1);
  }
  close(ends[1]);
  std::string said;
  readUntil(ends[0], said, 2, Clock::now() + scaledWait(5));
  close(ends[0]);
  Outcome ended;
  waitForChild(pid, Clock::now() + scaledWait(5), "the probe", ended);
  EXPECT_EQ(0, ended.status);
  if (said.size() != 2) {
    ADD_FAILURE() << "the child said nothing";
    return {};
  }
  return {said[0] == 'u', static_cast<std::size_t>(said[1] - '0')};
}

TEST(DescriptorLimitTest, RaisedForTheReads) {
  const Unread probed = probedWithNoDescriptorFree(false);
  EXPECT_FALSE(probed.unread);
  EXPECT_EQ(std::min<std::size_t>(thisProcessFacts().groups.size(), 9),
            probed.groups);
}

TEST(DescriptorLimitTest, WhereItCannotBeRaisedTheFactsAreUnread) {
  EXPECT_TRUE(probedWithNoDescriptorFree(true).unread);
}

} // namespace
} // namespace stack_of_strings
