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
static_assert(proc_text::kUnknown == kUnknown);

// The figures of this process's files, and how its layout may move, all
// read while descriptors are to be had.
LinuxMemory thisProcessFiles() {
  const DescriptorsForReading room;
  SystemFiles files;
  LinuxMemory facts = readLinuxMemory(files);
  facts.pageBytes = pageSize();
  readLayoutMoves(files, facts);
  // Whatever went unread for want of a descriptor, however late.
  facts.unread = files.descriptorsRanOut();
  return facts;
}

} // namespace

LinuxMemory readLinuxMemory(Files& files) {
  LinuxMemory facts;
  facts.available = proc_text::bytesOfKibLine(files.contents("/proc/meminfo"),
                                              "MemAvailable:");
  facts.groups = limitedGroups(files, ownCgroups(files));
  // Last, so that what the process is said to map includes whatever the
  // reading before has made the heap grow by.
  const std::string status = files.contents("/proc/self/status");
  facts.mapped = proc_text::bytesOfKibLine(status, "VmSize:");
  facts.data = proc_text::bytesOfKibLine(status, "VmData:");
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

void readLayoutMoves(Files& files, LinuxMemory& facts) {
  if (!layoutIsRandom(files)) {
    return;
  }
  facts.mappedShift = kStackOffsetBytes + facts.pageOrLargest();
  if (facts.unmapped != kUnknown) {
    facts.gaps.shift = gapsShift(files, facts.pageOrLargest());
  }
}

LinuxMemory thisProcessMemory() {
  LinuxMemory facts = thisProcessFiles();
  facts.addressSpaceLimit = softLimit(RLIMIT_AS);
  facts.dataLimit = softLimit(RLIMIT_DATA);
  if (facts.available == kUnknown) {
    facts.physical = physicalMemory();
  }
  return facts;
}

namespace {

// What a group uses that the kernel will not give back on demand: its
// usage less its inactive file cache, as a container's working set is
// counted.
std::uint64_t usageBeyondCache(const CgroupUse& group) {
  if (group.usage == kUnknown || group.inactiveFile == kUnknown) {
    return group.usage;
  }
  return group.usage > group.inactiveFile ? group.usage - group.inactiveFile
                                          : 0;
}

} // namespace

MemoryFacts factsOf(const LinuxMemory& memory) {
  MemoryFacts facts;
  facts.bound(memory.available != kUnknown ? memory.available
                                           : memory.physical);
  const std::uint64_t batches =
      memory.processors * chargeBatchBytes(memory.pageOrLargest());
  for (const CgroupUse& group : memory.groups) {
    facts.bound(leftUnder(group.limit, usageBeyondCache(group)), batches);
  }
  facts.bound(leftUnder(memory.addressSpaceLimit, memory.mapped),
              memory.mappedShift);
  facts.bound(leftUnder(memory.dataLimit, memory.data));
  facts.bound(memory.unmapped, memory.gaps.shift);
  facts.gaps = memory.gaps;
  facts.pageBytes = memory.pageBytes;
  facts.unread = memory.unread;
  return facts;
}

} // namespace stack_of_strings
