#pragma once

// What this process's address space leaves, and how its layout may move
// from one start to the next where the kernel lays out memory at random.

#include "files.h"
#include "memory_budget.h"

#include <cstdint>
#include <string_view>

namespace stack_of_strings {

// What a text in the form of /proc/self/maps leaves unmapped between the
// lowest mapping and the stack, and its two largest gaps. The gap below
// the stack is the stack's to grow into, and none is counted below the
// lowest mapping: the room a mapping may have there is not told.
struct Unmapped {
  std::uint64_t bytes = 0;
  AddressGaps gaps{0, 0};
};
[[nodiscard]] Unmapped unmappedIn(std::string_view maps);

// Whether the kernel lays out this process's memory at random: unless it
// is turned off for the machine or for the process (setarch -R).
[[nodiscard]] bool layoutIsRandom(Files& files);

// Where the layout is random, the stack's top moves by up to 8 KiB within
// its pages on x86 (less elsewhere): so much more, and a page, may be
// mapped for the same arguments and environment.
constexpr std::uint64_t kStackOffsetBytes = 8 * 1024ULL;

// How much a gap of a 32-bit address space may shrink from one start to
// the next: the heap's start moves by up to 32 MiB, the stack's top by up
// to 8 MiB (2048 pages), and the mappings' base by 2^bits pages, the bits
// of /proc/sys/vm (8 where they cannot be read: the kernels' default).
[[nodiscard]] std::uint64_t gapsShift(Files& files, std::uint64_t pageBytes);

} // namespace stack_of_strings
