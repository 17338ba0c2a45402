#pragma once

// The cost model: what a stack of strings costs in memory, from how this
// platform's std::string lays a string out (an object of a fixed size,
// which holds a few bytes inline, and past them storage of its own on the
// heap) and from what the report keeps for each slot. It stands on the
// standard library alone, so that the stack, its report and the budget
// all take their figures from here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace stack_of_strings {

namespace stack_costs {

// What a std::string holds without storage of its own.
inline std::size_t inlineBytes() {
  return std::string().capacity();
}

// What follows every entry of the report, the bottom one included.
constexpr std::string_view kSeparator = ", ";

// What the report keeps of a string it writes straight from its slot: the
// slot's number, in 32 bits, and the rendered bytes under it.
constexpr std::size_t kFromSlotPlaceBytes =
    sizeof(std::uint32_t) + sizeof(std::size_t);

// What the report keeps of each block of entries past the first: where its
// bytes are, and three sizes.
constexpr std::size_t kBlockRecordBytes =
    sizeof(void*) + 3 * sizeof(std::size_t);

// What the report reserves for each slot at creation: the entry of the
// longest string that lives inside its object, or the place of one
// written from its slot, should that be larger.
inline std::size_t reservedBytesPerSlot() {
  return std::max(inlineBytes() + kSeparator.size(), kFromSlotPlaceBytes);
}

// What the stack takes for its own use, whatever its capacity, where
// memory comes in pages of `pageBytes`: its objects and the headers of its
// two blocks, and a page each block may be rounded up by. 64 KiB where
// pages are of 4 KiB.
constexpr std::uint64_t kOwnBytesBesidePages = 56 * 1024ULL;
inline std::uint64_t ownBytes(std::uint64_t pageBytes) {
  return kOwnBytesBesidePages + 2 * pageBytes;
}

// What each slot costs, whatever it comes to hold: the string itself, the
// report's entry reserved for it, and a byte for the page tables that map
// both.
inline std::uint64_t slotBytes() {
  return sizeof(std::string) + reservedBytesPerSlot() + 1;
}

// What the slots of a stack of `slots` take at creation, all of it
// reserved then; the stack's own bytes come on top.
inline std::uint64_t slotsBytes(std::int32_t slots) {
  return static_cast<std::uint64_t>(slots) * slotBytes();
}

// The two blocks those are reserved in, each with half the stack's own
// bytes: the strings, and their report's entries. Where pointers have 32
// bits, each must fit in a gap of the address space.
inline std::uint64_t stringsBlockBytes(std::int32_t slots,
                                       std::uint64_t pageBytes) {
  return ownBytes(pageBytes) / 2 +
         static_cast<std::uint64_t>(slots) * sizeof(std::string);
}
inline std::uint64_t entriesBlockBytes(std::int32_t slots,
                                       std::uint64_t pageBytes) {
  return ownBytes(pageBytes) / 2 +
         static_cast<std::uint64_t>(slots) * reservedBytesPerSlot();
}

// The largest block malloc gives: one whose size does not fit in a
// ptrdiff_t is refused.
constexpr auto kLargestBlock =
    static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());

// The heap storage a string takes: none while it lives inside its object.
inline std::size_t heapBytes(const std::string& s) {
  return s.capacity() > inlineBytes() ? s.capacity() : 0;
}

} // namespace stack_costs

// What one stack costs now: what its slots reserved at creation (its own
// bytes not counted: they depend on the page size), and what it has taken
// on the heap since (the text of its longer strings, free slots
// included, and where the report finds them).
struct StackCost {
  std::uint64_t reservedBytes;
  std::uint64_t heldBytes;
};

} // namespace stack_of_strings
