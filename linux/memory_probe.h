#pragma once

// What Linux says of the memory this run may use, read from /proc, the
// memory cgroups and the resource limits, each file read once; and the
// bounds it makes of them.

#include "cgroup_walk.h"
#include "files.h"
#include "memory_budget.h"

#include <cstdint>
#include <vector>

namespace stack_of_strings {

// What Linux tells, each figure in bytes, kUnknown where it could not be
// told.
struct LinuxMemory {
  static constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

  std::uint64_t available = kUnknown; // what the machine has available
  std::uint64_t physical = kUnknown;  // its memory, where that is unknown
  std::uint64_t addressSpaceLimit = kUnknown;
  std::uint64_t mapped = kUnknown; // the address space in use
  std::uint64_t dataLimit = kUnknown;
  std::uint64_t data = kUnknown; // the data segment in use
  std::vector<CgroupUse> groups; // only those with a limit
  // Where pointers have 32 bits, the addresses run out before memory
  // does: what is left unmapped of them, and its largest gaps.
  std::uint64_t unmapped = kUnknown;
  AddressGaps gaps;
  // The processors the kernel may keep a memory cgroup's charges on.
  std::uint64_t processors = 1;
  std::uint64_t pageBytes = kUnknown;
  [[nodiscard]] std::uint64_t pageOrLargest() const {
    return pageBytes != kUnknown ? pageBytes : kLargePageBytes;
  }
  // Some files could not be opened for want of a descriptor.
  bool unread = false;
  // How much more the same run may map at its next start, where the kernel
  // lays out memory at random (the stack's offset moves what it maps).
  std::uint64_t mappedShift = 0;
};

// The figures of the files:
//  - available: MemAvailable of /proc/meminfo;
//  - mapped and data: VmSize and VmData of /proc/self/status;
//  - groups: the memory cgroups with a limit (cgroup_walk.h);
//  - unmapped and gaps, where pointers have 32 bits: /proc/self/maps, as
//    unmappedIn() reads it;
//  - processors, where a group has a limit: those
//    /sys/devices/system/cpu/possible names (what the C library counts
//    where it does not say them).
// What cannot be read stays unknown; where a file could not be opened for
// want of a descriptor, `unread` says so.
[[nodiscard]] LinuxMemory readLinuxMemory(Files& files);

// How the layout may move by the next start, where it is random
// (layoutIsRandom()): what is mapped by the stack's offset and a page, and
// where pointers have 32 bits, the gaps by gapsShift().
void readLayoutMoves(Files& files, LinuxMemory& memory);

// This process's figures: those of its files, read with the soft
// descriptor limit raised to the hard one for the while, its soft limits
// RLIMIT_AS and RLIMIT_DATA (the ones the kernel enforces), its page size,
// how its layout may move, and, where nothing says what is available, the
// machine's physical memory.
[[nodiscard]] LinuxMemory thisProcessMemory();

// The kernel charges a memory cgroup in batches of 64 pages for each
// processor, and counts a batch as used once it is taken: the usage it
// reports may move by that much a processor from one moment to the next.
constexpr std::uint64_t kPagesInAChargeBatch = 64;
constexpr std::uint64_t chargeBatchBytes(std::uint64_t pageBytes) {
  return kPagesInAChargeBatch * pageBytes;
}

// The bounds of those figures:
//  - what the machine has available (its physical memory where that is
//    unknown);
//  - every memory cgroup's limit less its usage, the inactive file cache
//    not counted as used, a charge batch for each processor uncertain;
//  - the address-space limit less what is mapped, what the next start may
//    map more uncertain; the data limit less the data segment;
//  - what is unmapped of the address space, where its gaps are known, by as
//    much as they may move uncertain.
[[nodiscard]] MemoryFacts factsOf(const LinuxMemory& memory);

} // namespace stack_of_strings
