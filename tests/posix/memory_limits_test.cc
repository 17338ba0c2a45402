// What every POSIX system says of memory (memory_limits.h): the soft
// limits, the page and the physical memory, and the descriptors raised
// for reading and put back.
#include "memory_limits.h"

#include "skips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/resource.h>
#include <unistd.h>

namespace stack_of_strings {
namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

// The soft limits are the ones the kernel enforces; none is unknown, which
// counts as no limit.
TEST(PosixMemoryFactsTest, TheSoftLimitsAndThePage) {
  SKIP_WHERE_UNCHECKED(Subject::Limits);
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_DATA, &before));
  const rlimit lowered{std::uint64_t{1} << 40, before.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_DATA, &lowered));
  const MemoryFacts facts = posixMemoryFacts();
  setrlimit(RLIMIT_DATA, &before);
  EXPECT_EQ(std::uint64_t{1} << 40, facts.dataLimit);
  rlimit space{};
  ASSERT_EQ(0, getrlimit(RLIMIT_AS, &space));
  EXPECT_EQ(space.rlim_cur == RLIM_INFINITY ? kUnknown : space.rlim_cur,
            facts.addressSpaceLimit);
  EXPECT_EQ(static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), facts.pageBytes);
  EXPECT_EQ(kUnknown, facts.mapped) << "POSIX tells no process that";
  EXPECT_EQ(kUnknown, facts.available);
#ifdef _SC_PHYS_PAGES
  EXPECT_EQ(static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                facts.pageBytes,
            facts.physical);
#endif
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
