#include "memory_probe.h"

#include "address_space.h"
#include "cgroup_walk.h"
#include "proc_text.h"

#include <cstdint>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
static_assert(proc_text::kNone == kUnknown);

std::uint64_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kUnknown;
  }
  return limit.rlim_cur;
}

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return kUnknown;
  }
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

// The soft descriptor limit raised to the hard one while the files are
// read, where that is higher: a run allowed few descriptors (`ulimit -n
// 3`) has them all taken by its standard streams.
class DescriptorsForReading {
public:
  DescriptorsForReading() {
    if (getrlimit(RLIMIT_NOFILE, &before) != 0 ||
        before.rlim_cur >= before.rlim_max) {
      return;
    }
    const rlimit all{before.rlim_max, before.rlim_max};
    raised = setrlimit(RLIMIT_NOFILE, &all) == 0;
  }
  ~DescriptorsForReading() {
    if (raised) {
      setrlimit(RLIMIT_NOFILE, &before);
    }
  }
  DescriptorsForReading(const DescriptorsForReading&) = delete;
  DescriptorsForReading& operator=(const DescriptorsForReading&) = delete;

private:
  rlimit before{};
  bool raised = false;
};

// The facts of this process's files, and how its layout may move, all
// read while descriptors are to be had.
MemoryFacts thisProcessFiles() {
  const DescriptorsForReading room;
  SystemFiles files;
  MemoryFacts facts = readMemoryFacts(files);
  if (const long page = sysconf(_SC_PAGESIZE); page > 0) {
    facts.pageBytes = static_cast<std::uint64_t>(page);
  }
  readLayoutMoves(files, facts);
  // Whatever went unread for want of a descriptor, however late.
  facts.unread = files.descriptorsRanOut();
  return facts;
}

} // namespace

MemoryFacts readMemoryFacts(Files& files) {
  MemoryFacts facts;
  facts.available =
      proc_text::kibValue(files.contents("/proc/meminfo"), "MemAvailable:");
  facts.groups = limitedGroups(files, ownCgroups(files));
  // Last, so that what the process is said to map includes whatever the
  // reading before has made the heap grow by.
  const std::string status = files.contents("/proc/self/status");
  facts.mapped = proc_text::kibValue(status, "VmSize:");
  facts.data = proc_text::kibValue(status, "VmData:");
  // A 64-bit address space is larger than any memory.
  if constexpr (std::numeric_limits<std::uintptr_t>::digits < 64) {
    const std::string maps = files.contents("/proc/self/maps");
    if (!maps.empty()) {
      const Unmapped unmapped = unmappedIn(maps);
      facts.unmapped = unmapped.bytes;
      facts.gaps = unmapped.gaps;
    }
  }
  // The charges a cgroup keeps on each processor matter only where a
  // cgroup has a limit. The C library counts the processors from files
  // too, and where it cannot open them, from what this thread may run on.
  if (!facts.groups.empty()) {
    facts.processors = proc_text::processorsIn(
        files.contents("/sys/devices/system/cpu/possible"));
    if (facts.processors == kUnknown) {
      const long processors = sysconf(_SC_NPROCESSORS_CONF);
      facts.processors =
          processors > 0 ? static_cast<std::uint64_t>(processors) : 1;
    }
  }
  facts.unread = files.descriptorsRanOut();
  return facts;
}

void readLayoutMoves(Files& files, MemoryFacts& facts) {
  if (!layoutIsRandom(files)) {
    return;
  }
  facts.mappedShift = kStackOffsetBytes + facts.pageOrLargest();
  if (facts.unmapped != kUnknown) {
    facts.gaps.shift = gapsShift(files, facts.pageOrLargest());
  }
}

MemoryFacts thisProcessFacts() {
  MemoryFacts facts = thisProcessFiles();
  facts.addressSpaceLimit = softLimit(RLIMIT_AS);
  facts.dataLimit = softLimit(RLIMIT_DATA);
  if (facts.available == kUnknown) {
    facts.physical = physicalMemory();
  }
  return facts;
}

} // namespace stack_of_strings
