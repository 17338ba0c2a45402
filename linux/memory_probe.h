#pragma once

// What Linux says of the memory this run may use, read from /proc, the
// memory cgroups and the resource limits: facts for budgetFor(), each file
// read once.

#include "memory_budget.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace stack_of_strings {

// The facts of the files, every path read under `root` (empty for this
// machine's own /proc and /sys, or a directory laid out like them):
//  - available: MemAvailable of /proc/meminfo;
//  - mapped and data: VmSize and VmData of /proc/self/status;
//  - groups: for each memory cgroup the process is in (cgroup v2, and v1's
//    memory controller, found through /proc/self/cgroup and
//    /proc/self/mountinfo) and each one above it up to where its hierarchy
//    is mounted, those with a limit, with their usage and inactive file
//    cache; for v1 also the limit its memory.stat gives for the whole
//    hierarchy, which holds where the groups above cannot be seen;
//  - unmapped and gaps, where pointers have 32 bits: /proc/self/maps, as
//    unmappedIn() reads it.
// What cannot be read stays unknown, and the rest of the facts as made;
// where a file could not be opened for want of a descriptor, `unread`
// says so.
[[nodiscard]] MemoryFacts readMemoryFacts(const std::string& root);

// This process's facts: those of the files, read with the soft descriptor
// limit raised to the hard one for the while, its soft limits RLIMIT_AS
// and RLIMIT_DATA (the ones the kernel enforces), its page size, and, only
// where they are needed, the machine's physical memory and its processors.
[[nodiscard]] MemoryFacts thisProcessFacts();

// The directories of the process's own memory cgroups, each empty where
// there is none: in cgroup v2's hierarchy, and in v1's memory controller's.
struct OwnCgroups {
  std::string v2;
  std::string v1;
};
[[nodiscard]] OwnCgroups ownCgroups(const std::string& root);

// The value of `key` in the memory.stat of the cgroup directory `dir`;
// unknown where it cannot be read.
[[nodiscard]] std::uint64_t memoryStatValue(const std::string& dir,
                                            std::string_view key);

// What a text in the form of /proc/self/maps leaves unmapped between the
// lowest mapping and the stack, and its two largest gaps. The gap below
// the stack is the stack's to grow into, and none is counted below the
// lowest mapping: the room a mapping may have there is not told.
struct Unmapped {
  std::uint64_t bytes = 0;
  AddressGaps gaps{0, 0};
};
[[nodiscard]] Unmapped unmappedIn(std::string_view maps);

// The bytes of the line `key` ("MemAvailable:", "VmData:", ...) of a text
// in the form of /proc/meminfo, whose numbers are in kB; unknown if it is
// missing or not a number.
[[nodiscard]] std::uint64_t kibValue(std::string_view text,
                                     std::string_view key);

} // namespace stack_of_strings
