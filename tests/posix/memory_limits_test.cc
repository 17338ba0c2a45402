// What every POSIX system says of memory (memory_limits.h): the soft
// limits, the page and the physical memory, and the descriptors raised
// for reading and put back.
#include "memory_limits.h"

#include "skips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {
namespace {

// The soft limits are the ones the kernel enforces, each a bound whole, as
// is the physical memory where sysconf() tells it; none is unknown, which
// counts as no limit.
TEST(PosixMemoryFactsTest, TheSoftLimitsThePhysicalMemoryAndThePage) {
  SKIP_WHERE_UNCHECKED(Subject::OwnLimits);
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_DATA, &before));
  rlimit space{};
  ASSERT_EQ(0, getrlimit(RLIMIT_AS, &space));
  // 64 TiB: more than the process maps, AddressSanitizer's shadow (some
  // 20 TiB) included, whose next mapping would fail under a lower limit.
  const rlimit lowered{std::uint64_t{1} << 46, before.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_DATA, &lowered));
  const MemoryFacts facts = posixMemoryFacts();
  setrlimit(RLIMIT_DATA, &before);
  std::vector<MemoryBound> expected;
  if (space.rlim_cur != RLIM_INFINITY) {
    expected.push_back({space.rlim_cur});
  }
  expected.push_back({std::uint64_t{1} << 46});
#ifdef _SC_PHYS_PAGES
  expected.push_back({static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                      static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))});
#endif
  EXPECT_EQ(expected, facts.bounds);
  EXPECT_EQ(static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), facts.pageBytes);
  EXPECT_FALSE(facts.unread);
}

// Raised to the hard limit for as long as the reading lasts, and put back
// after it, for the run and whatever it starts.
TEST(DescriptorsForReadingTest, RaisedThenPutBack) {
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &before));
  if (before.rlim_max < 64) {
    GTEST_SKIP() << "the hard limit leaves nothing to raise";
  }
  const rlimit lowered{before.rlim_max / 2, before.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lowered));
  rlimit during{};
  {
    const DescriptorsForReading raised;
    getrlimit(RLIMIT_NOFILE, &during);
  }
  rlimit after{};
  getrlimit(RLIMIT_NOFILE, &after);
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(before.rlim_max, during.rlim_cur);
  EXPECT_EQ(lowered.rlim_cur, after.rlim_cur);
}

} // namespace
} // namespace stack_of_strings
