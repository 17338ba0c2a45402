// The facts the memory probe gathers (memory_probe.h): from texts a test
// hands over, and of this process where its descriptors run out.
#include "address_space.h"
#include "case_name.h"
#include "child_process.h"
#include "deadline.h"
#include "fake_files.h"
#include "memory_probe.h"
#include "memory_rule.h"
#include "proc_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace stack_of_strings {

// So that a failed comparison says the sizes the budgets name.
inline void PrintTo(const MemoryBudget& budget, std::ostream* os) {
  *os << "{largest capacity " << budget.largestMaxSize() << "}";
}

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

// The machine's and the process's own figures: MemAvailable, not MemFree;
// VmSize and VmData, from one read of the status.
TEST(ReadMemoryFactsTest, MeminfoAndStatus) {
  FakeFiles files(
      {{"/proc/meminfo", kMeminfo}, {"/proc/self/status", kStatus}});
  const LinuxMemory facts = readLinuxMemory(files);
  EXPECT_EQ(24349476ULL * 1024, facts.available);
  EXPECT_EQ(5872ULL * 1024, facts.mapped);
  EXPECT_EQ(392ULL * 1024, facts.data);
}

TEST(ReadMemoryFactsTest, WhatIsMissingIsUnknown) {
  FakeFiles files({{"/proc/meminfo", "MemTotal: 9000 kB\nMemFree: 1000 kB\n"}});
  const LinuxMemory facts = readLinuxMemory(files);
  EXPECT_EQ(kUnknown, facts.available);
  EXPECT_EQ(kUnknown, facts.physical) << "physical memory is no file's";
  EXPECT_EQ(kUnknown, facts.mapped);
  EXPECT_EQ(kUnknown, facts.data);
  EXPECT_EQ(kUnknown, facts.unmapped);
}

// Where a group has a limit, the processors the kernel may keep its
// charges on are those the system has possible, not those this thread may
// run on; where no group has one, they are not read.
TEST(ReadMemoryFactsTest, ProcessorsWhereAGroupHasALimit) {
  FakeFiles files{{"/proc/self/mountinfo",
                   "42 23 0:39 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                  {"/proc/self/cgroup", "0::/job\n"},
                  {"/sys/fs/cgroup/job/memory.max", "268435456\n"},
                  {"/sys/devices/system/cpu/possible", "0-14\n"}};
  const LinuxMemory facts = readLinuxMemory(files);
  ASSERT_EQ(1u, facts.groups.size());
  EXPECT_EQ(15u, facts.processors);
  FakeFiles none({{"/sys/devices/system/cpu/possible", "0-14\n"}});
  EXPECT_EQ(1u, readLinuxMemory(none).processors);
}

// Where the layout is random, the next start may map the stack's offset
// and a page more, in pages of whatever size; where it is not, nothing.
TEST(ReadLayoutMovesTest, TheStacksOffsetAndAPage) {
  for (const std::uint64_t page : {4096ULL, 65536ULL}) {
    SCOPED_TRACE(std::to_string(page) + "-byte pages");
    FakeFiles random({{"/proc/sys/kernel/randomize_va_space", "2\n"}});
    if (!layoutIsRandom(random)) {
      GTEST_SKIP() << "this process's layout is not random (setarch -R)";
    }
    LinuxMemory facts;
    facts.pageBytes = page;
    readLayoutMoves(random, facts);
    EXPECT_EQ(8192 + page, facts.mappedShift);
    FakeFiles fixed({{"/proc/sys/kernel/randomize_va_space", "0\n"}});
    LinuxMemory still;
    readLayoutMoves(fixed, still);
    EXPECT_EQ(0u, still.mappedShift);
  }
}

// Where pointers have 32 bits, the maps are read; a 64-bit address space
// is no limit, and they are not.
TEST(ReadMemoryFactsTest, MapsOnlyWherePointersHave32Bits) {
  FakeFiles files({{"/proc/self/maps", "00010000-00020000 r-xp 0 0:0 0 /p\n"
                                       "00030000-00040000 rw-p 0 0:0 0\n"}});
  const LinuxMemory facts = readLinuxMemory(files);
  if (sizeof(void*) < 8) {
    EXPECT_EQ(0x10000u, facts.unmapped);
    EXPECT_EQ((AddressGaps{0x10000, 0}), facts.gaps);
  } else {
    EXPECT_EQ(kUnknown, facts.unmapped);
    EXPECT_EQ(AddressGaps{}, facts.gaps);
  }
}

// A file that could not be opened for want of a descriptor leaves the
// facts unread: what it would have said is not known to be nothing. One
// that is not there is only unknown.
TEST(ReadMemoryFactsTest, FilesNotOpenedForWantOfADescriptorAreUnread) {
  FakeFiles files({{"/proc/meminfo", kMeminfo}});
  EXPECT_FALSE(readLinuxMemory(files).unread);
  files.runOutOfDescriptors();
  EXPECT_TRUE(readLinuxMemory(files).unread);
}

// What the probe makes of this process where every descriptor its soft
// limit allows is taken, as `ulimit -n 3` leaves a program with its three
// standard streams: it raises the soft limit to the hard one for its
// reads, and where the hard one is as low (`hardToo`), the files it could
// not open are not taken for files that say nothing. Run in a child of
// its own, whose limits these are; what it found comes back on a pipe.
struct Unread {
  bool unread = false;
  std::size_t groups = 0;
  bool limitPutBack = false; // the soft limit as it was, after the probe
};

Unread probedWithNoDescriptorFree(bool hardToo) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t pid = checkedFork();
  if (pid == 0) {
    // Once with descriptors to spare: UndefinedBehaviorSanitizer checks the
    // dynamic type of the probe's files the first time with a pipe of its
    // own, which a process with none free cannot make.
    static_cast<void>(thisProcessMemory());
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
    const LinuxMemory facts = thisProcessMemory();
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    const char said[3] = {
        facts.unread ? 'u' : 'r',
        static_cast<char>('0' + std::min<std::size_t>(facts.groups.size(), 9)),
        after.rlim_cur == soft ? 'p' : 'l'};
    _exit(write(ends[1], said, sizeof said) == sizeof said ? 0 : 1);
  }
  close(ends[1]);
  std::string said;
  readUntil(ends[0], said, 3, Clock::now() + scaledWait(5));
  close(ends[0]);
  Outcome ended;
  waitForChild(pid, Clock::now() + scaledWait(5), "the probe", ended);
  EXPECT_EQ(0, ended.status);
  if (said.size() != 3) {
    ADD_FAILURE() << "the child said nothing";
    return {};
  }
  return {said[0] == 'u', static_cast<std::size_t>(said[1] - '0'),
          said[2] == 'p'};
}

TEST(DescriptorLimitTest, RaisedForTheReads) {
  const Unread probed = probedWithNoDescriptorFree(false);
  EXPECT_FALSE(probed.unread);
  EXPECT_EQ(std::min<std::size_t>(thisProcessMemory().groups.size(), 9),
            probed.groups);
  EXPECT_TRUE(probed.limitPutBack) << "the run and its children keep it";
}

TEST(DescriptorLimitTest, WhereItCannotBeRaisedTheFactsAreUnread) {
  EXPECT_TRUE(probedWithNoDescriptorFree(true).unread);
}

// The budget Linux's figures make, through their bounds: the least of
// what the machine has available (or its physical memory, where that is
// unknown), each limit less what the process already takes of it, each
// cgroup's limit less its usage beyond the inactive file cache, with what
// may move by the next start of the one that bounds it. Unknown is no
// limit.
using Group = CgroupUse;

struct FactsCase : Named {
  LinuxMemory facts;
  MemoryBudget expected;
};

class LinuxBudgetTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(LinuxBudgetTest, LeastOfTheFigures) {
  EXPECT_EQ(GetParam().expected, budgetFor(factsOf(GetParam().facts)));
}

// Builds the figures of a case field by field, on a machine of 4 KiB pages
// unless it says otherwise.
struct Facts {
  LinuxMemory facts;
  Facts() { facts.pageBytes = kSmallPage; }
  Facts& mappedShift(std::uint64_t bytes) {
    facts.mappedShift = bytes;
    return *this;
  }
  Facts& unread() {
    facts.unread = true;
    return *this;
  }
  Facts& pages(std::uint64_t bytes) {
    facts.pageBytes = bytes;
    return *this;
  }
  Facts& available(std::uint64_t bytes) {
    facts.available = bytes;
    return *this;
  }
  Facts& physical(std::uint64_t bytes) {
    facts.physical = bytes;
    return *this;
  }
  Facts& addressSpace(std::uint64_t limit, std::uint64_t mapped) {
    facts.addressSpaceLimit = limit;
    facts.mapped = mapped;
    return *this;
  }
  Facts& data(std::uint64_t limit, std::uint64_t data) {
    facts.dataLimit = limit;
    facts.data = data;
    return *this;
  }
  Facts& group(Group g) {
    facts.groups.push_back(g);
    return *this;
  }
  Facts& processors(std::uint64_t n) {
    facts.processors = n;
    return *this;
  }
  Facts& unmapped(std::uint64_t bytes, AddressGaps gaps) {
    facts.unmapped = bytes;
    facts.gaps = gaps;
    return *this;
  }
  operator LinuxMemory() const { return facts; } // NOLINT(*-explicit-*)
};

constexpr std::uint64_t kPlenty = 85'000'000ULL * 1024;
constexpr std::uint64_t kBatch = chargeBatchOf(kSmallPage);
constexpr std::uint64_t kBatches4 = 4 * kBatch;
constexpr std::uint64_t kLargePage = 64 * 1024ULL;

INSTANTIATE_TEST_SUITE_P(
    Facts, LinuxBudgetTest,
    ::testing::Values(
        FactsCase{{"Available"}, Facts().available(3000), MemoryBudget(3000)},
        FactsCase{{"PhysicalWhereAvailableIsUnknown"},
                  Facts().physical(5'000'000),
                  MemoryBudget(5'000'000)},
        FactsCase{{"AvailableOverPhysical"},
                  Facts().available(3000).physical(5'000'000),
                  MemoryBudget(3000)},
        FactsCase{
            {"AddressSpaceLessMapped"},
            Facts().available(kPlenty).addressSpace(200'000'000, 102'400'000),
            MemoryBudget(97'600'000)},
        FactsCase{{"DataLessData"},
                  Facts().available(kPlenty).data(200'000'000, 20'480'000),
                  MemoryBudget(179'520'000)},
        FactsCase{{"BothLimitsTheLeast"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(150'000'000, 102'400'000)
                      .data(50'000'000, 20'480'000),
                  MemoryBudget(29'520'000)},
        FactsCase{
            {"LimitBelowWhatIsMapped"},
            Facts().available(kPlenty).addressSpace(50'000'000, 102'400'000),
            MemoryBudget(0)},
        FactsCase{{"MappedUnknownIsNothingMapped"},
                  Facts().available(kPlenty).data(7'000'000, kUnknown),
                  MemoryBudget(7'000'000)},
        FactsCase{{"NothingKnown"}, Facts(), MemoryBudget(kUnknown)},
        FactsCase{{"CgroupBoundsWithABatchAProcessor"},
                  Facts()
                      .available(kPlenty)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(200'000'000, kBatches4)},
        FactsCase{{"LeastOfTheGroups"},
                  Facts()
                      .available(kPlenty)
                      .group({500'000, 1000, kUnknown})
                      .group({500'000, 300'000, kUnknown}),
                  MemoryBudget(200'000, kBatch)},
        FactsCase{{"LeastOfTheGroupsWhereTheFirstIsTightest"},
                  Facts()
                      .available(kPlenty)
                      .group({500'000, 300'000, kUnknown})
                      .group({500'000, 1000, kUnknown})
                      .group({900'000, 1000, kUnknown}),
                  MemoryBudget(200'000, kBatch)},
        FactsCase{
            {"InactiveFileCacheIsFree"},
            Facts().available(kPlenty).group({104'857'600, 102'760'448,
                                              100'663'296}),
            MemoryBudget(104'857'600 - 102'760'448 + 100'663'296, kBatch)},
        FactsCase{{"CacheOverTheUsageLeavesTheLimit"},
                  Facts().available(kPlenty).group({5000, 1000, 3000}),
                  MemoryBudget(5000, kBatch)},
        FactsCase{{"UsageUnknownIsNone"},
                  Facts().available(kPlenty).group({1000, kUnknown, 500}),
                  MemoryBudget(1000, kBatch)},
        FactsCase{{"GroupOverItsLimit"},
                  Facts().available(kPlenty).group({1000, 5000, kUnknown}),
                  MemoryBudget(0, kBatch)},
        FactsCase{{"NoUncertaintyWhereTheGroupDoesNotBound"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(100'065'536, 0)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(100'065'536)},
        FactsCase{{"UnmappedAddressSpace"},
                  Facts().available(kPlenty).unmapped(
                      3'000'000'000, {2'000'000'000, 500'000'000}),
                  MemoryBudget(3'000'000'000, 0, {2'000'000'000, 500'000'000})},
        FactsCase{
            {"GapsWhereTheCgroupBounds"},
            Facts()
                .available(kPlenty)
                .group({300'000'000, 100'000'000, kUnknown})
                .unmapped(3'000'000'000, {2'000'000'000, 500'000'000}),
            MemoryBudget(200'000'000, kBatch, {2'000'000'000, 500'000'000})},
        // Where pages are of 64 KiB, a batch is 4 MiB a processor, and
        // each block may take a page more.
        FactsCase{{"LargePagesMakeLargeBatches"},
                  Facts()
                      .pages(kLargePage)
                      .available(kPlenty)
                      .group({300'000'000, 100'000'000, kUnknown})
                      .processors(4),
                  MemoryBudget(200'000'000, 4 * chargeBatchOf(kLargePage), {},
                               kLargePage)},
        FactsCase{{"LargePagesWhereTheLimitBounds"},
                  Facts()
                      .pages(kLargePage)
                      .available(kPlenty)
                      .addressSpace(200'000'000, 102'400'000),
                  MemoryBudget(97'600'000, 0, {}, kLargePage)},
        // Where the layout of memory is random, what may move by the next
        // start is left out of the size named, by what bounds the budget.
        FactsCase{{"AddressSpaceBoundLeavesOutWhatMoreMayBeMapped"},
                  Facts()
                      .available(kPlenty)
                      .addressSpace(200'000'000, 102'400'000)
                      .mappedShift(12'288),
                  MemoryBudget(97'600'000, 12'288)},
        FactsCase{{"UnmappedBoundLeavesOutHowTheGapsMove"},
                  Facts().available(kPlenty).mappedShift(12'288).unmapped(
                      3'000'000'000, {2'000'000'000, 500'000'000, 42'000'000}),
                  MemoryBudget(3'000'000'000, 42'000'000,
                               {2'000'000'000, 500'000'000, 42'000'000})},
        FactsCase{{"MappedShiftNotWhereOtherwiseBound"},
                  Facts()
                      .available(50'000'000)
                      .addressSpace(200'000'000, 102'400'000)
                      .mappedShift(12'288),
                  MemoryBudget(50'000'000)},
        FactsCase{{"UnreadFactsAllowNothing"},
                  Facts().available(kPlenty).unread(),
                  MemoryBudget(0)},
        FactsCase{{"UnknownPagesCountAsLarge"},
                  Facts().pages(kUnknown).available(3000),
                  MemoryBudget(3000, 0, {}, kLargePage)}),
    caseName);

// A charge batch for each processor is left out of the size named where
// the cgroup bounds the budget, and a size that fits is still taken.
TEST(LinuxBudgetTest, UncertainBatchesLeftOutOfTheSizeNamed) {
  const MemoryBudget budget =
      budgetFor(factsOf(Facts()
                            .available(kPlenty)
                            .group({300'000'000, 100'000'000, kUnknown})
                            .processors(4)));
  const auto fitIn = [](std::uint64_t bytes) {
    return static_cast<std::int32_t>(largestMaxSizeFor(bytes));
  };
  EXPECT_EQ(fitIn(200'000'000 - 4 * kBatch), budget.largestMaxSize());
  EXPECT_TRUE(budget.takes(fitIn(200'000'000)));
  EXPECT_FALSE(budget.takes(fitIn(200'000'000) + 1));
}

} // namespace
} // namespace stack_of_strings
