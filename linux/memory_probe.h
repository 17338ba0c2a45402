#pragma once

// What Linux says of the memory this run may use, read from /proc, the
// memory cgroups and the resource limits: the facts budgetFor() takes,
// each file read once.

#include "files.h"
#include "memory_budget.h"

namespace stack_of_strings {

// The facts of the files:
//  - available: MemAvailable of /proc/meminfo;
//  - mapped and data: VmSize and VmData of /proc/self/status;
//  - groups: the memory cgroups with a limit (cgroup_walk.h);
//  - unmapped and gaps, where pointers have 32 bits: /proc/self/maps, as
//    unmappedIn() reads it;
//  - processors, where a group has a limit: those
//    /sys/devices/system/cpu/possible names (what the C library counts
//    where it does not say them).
// What cannot be read stays unknown, and the rest of the facts as made;
// where a file could not be opened for want of a descriptor, `unread`
// says so.
[[nodiscard]] MemoryFacts readMemoryFacts(Files& files);

// How the layout may move by the next start, where it is random
// (layoutIsRandom()): what is mapped by the stack's offset and a page of
// `facts`, and where pointers have 32 bits, the gaps by gapsShift().
void readLayoutMoves(Files& files, MemoryFacts& facts);

// This process's facts: those of its files, read with the soft descriptor
// limit raised to the hard one for the while, its soft limits RLIMIT_AS
// and RLIMIT_DATA (the ones the kernel enforces), its page size, how its
// layout may move, and, only where they are needed, the machine's
// physical memory and its processors.
[[nodiscard]] MemoryFacts thisProcessFacts();

} // namespace stack_of_strings
