#include "memory_probe.h"

#include "address_space.h"
#include "cgroup_walk.h"
#include "memory_limits.h"
#include "proc_text.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unistd.h>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;
static_assert(proc_text::kNone == kUnknown);

// The facts of this process's files, and how its layout may move, all
// read while descriptors are to be had.
MemoryFacts thisProcessFiles() {
  const DescriptorsForReading room;
  SystemFiles files;
  MemoryFacts facts = readMemoryFacts(files);
  facts.pageBytes = pageSize();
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
