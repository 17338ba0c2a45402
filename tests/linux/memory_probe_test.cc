// The facts the memory probe gathers (memory_probe.h): from texts a test
// hands over, and of this process where its descriptors run out.
#include "address_space.h"
#include "child_process.h"
#include "deadline.h"
#include "fake_files.h"
#include "memory_probe.h"
#include "proc_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

// The machine's and the process's own figures: MemAvailable, not MemFree;
// VmSize and VmData, from one read of the status.
TEST(ReadMemoryFactsTest, MeminfoAndStatus) {
  FakeFiles files(
      {{"/proc/meminfo", kMeminfo}, {"/proc/self/status", kStatus}});
  const MemoryFacts facts = readMemoryFacts(files);
  EXPECT_EQ(24349476ULL * 1024, facts.available);
  EXPECT_EQ(5872ULL * 1024, facts.mapped);
  EXPECT_EQ(392ULL * 1024, facts.data);
}

TEST(ReadMemoryFactsTest, WhatIsMissingIsUnknown) {
  FakeFiles files({{"/proc/meminfo", "MemTotal: 9000 kB\nMemFree: 1000 kB\n"}});
  const MemoryFacts facts = readMemoryFacts(files);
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
  const MemoryFacts facts = readMemoryFacts(files);
  ASSERT_EQ(1u, facts.groups.size());
  EXPECT_EQ(15u, facts.processors);
  FakeFiles none({{"/sys/devices/system/cpu/possible", "0-14\n"}});
  EXPECT_EQ(1u, readMemoryFacts(none).processors);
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
    MemoryFacts facts;
    facts.pageBytes = page;
    readLayoutMoves(random, facts);
    EXPECT_EQ(8192 + page, facts.mappedShift);
    FakeFiles fixed({{"/proc/sys/kernel/randomize_va_space", "0\n"}});
    MemoryFacts still;
    readLayoutMoves(fixed, still);
    EXPECT_EQ(0u, still.mappedShift);
  }
}

// Where pointers have 32 bits, the maps are read; a 64-bit address space
// is no limit, and they are not.
TEST(ReadMemoryFactsTest, MapsOnlyWherePointersHave32Bits) {
  FakeFiles files({{"/proc/self/maps", "00010000-00020000 r-xp 0 0:0 0 /p\n"
                                       "00030000-00040000 rw-p 0 0:0 0\n"}});
  const MemoryFacts facts = readMemoryFacts(files);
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
  EXPECT_FALSE(readMemoryFacts(files).unread);
  files.runOutOfDescriptors();
  EXPECT_TRUE(readMemoryFacts(files).unread);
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
    static_cast<void>(thisProcessFacts());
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
  EXPECT_EQ(std::min<std::size_t>(thisProcessFacts().groups.size(), 9),
            probed.groups);
  EXPECT_TRUE(probed.limitPutBack) << "the run and its children keep it";
}

TEST(DescriptorLimitTest, WhereItCannotBeRaisedTheFactsAreUnread) {
  EXPECT_TRUE(probedWithNoDescriptorFree(true).unread);
}

} // namespace
} // namespace stack_of_strings
