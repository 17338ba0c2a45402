#pragma once

// What the machine the tests run on has, and what the program names
// there by the README's rule: the figures whole-program tests check its
// refusals against.

#include <cstdint>
#include <string>

namespace stack_of_strings {

// The largest size a refusal names, or -1 (and a failure) if `out` holds
// no such line.
long long namedLargest(const std::string& out);

// Free memory as sysinfo() tells it, apart from the files the program
// reads: with the page cache, what is available is at least that much.
std::uint64_t freeMemory();

// The machine's page size, which the program counts its blocks in.
std::uint64_t pageBytes();

// The machine's physical memory, which nothing available can exceed.
std::uint64_t physicalMemory();

// The largest size the program names where it may use `memoryBytes`.
long long namedFor(std::uint64_t memoryBytes);

// Where the kernel lays out memory at random, what the same run may map
// more at its next start, which the size named under an address-space
// limit leaves out: 8 KiB, by which the stack's top moves, and a page.
std::uint64_t mappedShift();

// The sizes past the one named there that may still be taken: the slots
// of what it leaves out.
long long mappedShiftSlots();

// What the memory cgroups of this process allow, as a container's limits
// bound a run: the least limit, and the least room a limit leaves beside
// its usage, of its own groups and those above them; UINT64_MAX for none.
struct CgroupRoom {
  std::uint64_t limit = UINT64_MAX;
  std::uint64_t room = UINT64_MAX;
};
CgroupRoom ownCgroupRoom();

// A charge batch for each processor, which the size named in a memory
// cgroup leaves out.
std::uint64_t chargeBatches();

// The input that makes a stack of `maxSize` and pushes `line`'s word
// `words` times.
std::string filling(long long maxSize, const std::string& line,
                    long long words);

} // namespace stack_of_strings
