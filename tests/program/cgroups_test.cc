// The program in a memory cgroup of its own: the sizes it names and the
// words it reads are within the group's limit.
#include "case_name.h"
#include "launch.h"
#include "machine.h"
#include "memory_cgroup.h"
#include "scratch_file.h"
#include "skips.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace stack_of_strings {
namespace {

constexpr std::uint64_t kCgroupBytes = 200ULL << 20;

// In a 200 MiB memory cgroup, the sizes the program names and the words it
// reads are within the group's limit: it refuses what does not fit, with
// its own message, and is never killed by the OOM killer.
class CgroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WHERE_UNCHECKED(Subject::Cgroup);
    if (!group.whyNot().empty()) {
      GTEST_SKIP() << group.whyNot();
    }
  }

  MemoryCgroup group{kCgroupBytes};
};

// What a large stack shows for the one word "a".
std::string pushedA() {
  return kPrompt + report(0, "a, ") + kPrompt + "\n";
}

// A memory cgroup's usage, as the kernel reports it, moves from one moment
// to the next, and the program measures it anew at every start: the size
// it names leaves room for that, so that it is created a moment later.
// Named again and again, it is created every time.
TEST_F(CgroupTest, LargestNamedSizeIsCreated) {
  Launch how;
  how.cgroupProcs = group.procs();
  for (int run = 0; run < 5; ++run) {
    how.input = "2147483647\n";
    const long long named = namedLargest(launch(how).out);
    EXPECT_GE(namedFor(kCgroupBytes - chargeBatches()), named);
    how.input = std::to_string(named) + "\na\n";
    const Outcome r = launch(how);
    EXPECT_EQ(0, r.signal) << "killed, with " << r.out;
    EXPECT_EQ(kStart + created(named) + pushedA(), r.out);
    EXPECT_EQ(0, r.status);
  }
}

// With no descriptor left beside its standard streams (`ulimit -n 3`),
// the program still reads its cgroup's limit, which bounds the size it
// names, and the processors the kernel keeps its charges on. A dynamically
// linked program cannot start there: its loader has no descriptor for the
// libraries.
TEST_F(CgroupTest, ReadWithNoDescriptorFree) {
  Launch how;
  how.cgroupProcs = group.procs();
  how.limit(Limit::Descriptors, 3);
  // On one processor, which is what the C library counts where it cannot
  // open the files that say how many there are.
  how.cpu = 0;
  how.input = "2147483647\n";
  const Outcome r = launch(how);
  if (r.status == 127) {
    GTEST_SKIP() << "a dynamically linked program cannot start with no "
                    "descriptor free: "
                 << r.err;
  }
  const long long named = namedLargest(r.out);
  EXPECT_LT(0, named);
  // A charge batch left out for every processor there is, not for the one
  // the C library counts where it cannot open the files that say them.
  EXPECT_GE(namedFor(kCgroupBytes - chargeBatches()), named);
}

// Page cache the group has just filled by reading a file is memory the
// kernel gives back on demand: the group names about what a fresh one of
// the same limit names, and takes a word of a megabyte.
TEST_F(CgroupTest, ReclaimableCacheIsFreeMemory) {
  MemoryCgroup fresh{kCgroupBytes};
  ASSERT_EQ("", fresh.whyNot());
  const ScratchFile file;
  {
    const std::string block(1 << 20, 'c');
    for (std::uint64_t written = 0; written < kCgroupBytes * 3 / 2;
         written += block.size()) {
      ASSERT_EQ(static_cast<ssize_t>(block.size()),
                write(file.fd, block.data(), block.size()));
    }
    // Out of the cache, so that reading it in the group charges the group.
    fsync(file.fd);
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  Launch reader;
  reader.program = "/bin/cat";
  reader.arguments = {file.path};
  reader.writeTo("/dev/null");
  reader.cgroupProcs = group.procs();
  reader.stuckSeconds = 20;
  EXPECT_EQ(0, launch(reader).status);
  if (group.inactiveFileBytes() < kCgroupBytes / 2) {
    GTEST_SKIP() << "the file's pages are not kept as inactive file cache "
                    "here: "
                 << group.inactiveFileBytes() << " bytes";
  }

  Launch how;
  how.input = "2147483647\n";
  how.cgroupProcs = fresh.procs();
  const long long inFresh = namedLargest(launch(how).out);
  how.cgroupProcs = group.procs();
  const long long afterReading = namedLargest(launch(how).out);
  EXPECT_NEAR(static_cast<double>(inFresh), static_cast<double>(afterReading),
              static_cast<double>(inFresh) * 0.05);

  const std::string word(1'000'000, 'w');
  how.input = "3\n" + word + " x\n";
  const Outcome r = launch(how);
  EXPECT_EQ(kStart + created(3) + kPrompt + report(33, word + ", ") + kPrompt +
                popped(word) + kEmpty + kPrompt + "\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

TEST_F(CgroupTest, EndlessWordIsAReadError) {
  Launch how;
  how.cgroupProcs = group.procs();
  how.input = "3\n";
  how.input.resize(kCgroupBytes / 2, 'w');
  how.stuckSeconds = 10;
  const Outcome r = launch(how);
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(kStart + created(3) + kPrompt + "\n", r.out);
  EXPECT_EQ(errorLine("read error", ENOMEM), r.err);
  EXPECT_EQ(1, r.status);
}

} // namespace
} // namespace stack_of_strings
