#pragma once

// The README's memory rule, in the terms of this platform's std::string:
// its size and the bytes it holds inline are the standard library's, and
// the report's bookkeeping is sized as the README says it, never from the
// program's own figures.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace stack_of_strings {

// What a stack takes for its own use where pages are of `pageBytes`:
// 56 KiB and two pages, half of it with each of its two blocks.
constexpr std::uint64_t stackOwnBytes(std::uint64_t pageBytes) {
  return 56 * 1024ULL + 2 * pageBytes;
}
// Pages of 4 KiB, those of a budget made without a page size; 64 KiB with
// them.
constexpr std::uint64_t kSmallPage = 4096;
constexpr std::uint64_t kStackOwnBytes = stackOwnBytes(kSmallPage);

// What a string holds without storage of its own.
inline std::size_t inlineBytes() {
  return std::string().capacity();
}

// What each slot costs: the string, the report's entry ("text, ") of one
// that lives inside it, and a byte for the page tables.
inline std::uint64_t slotBytes() {
  return sizeof(std::string) + inlineBytes() + 2 + 1;
}

// The most slots the larger of the stack's two blocks (its strings, or
// their entries) holds within what malloc gives at once, PTRDIFF_MAX.
inline std::uint64_t mostSlotsInABlock(std::uint64_t pageBytes) {
  const std::uint64_t larger =
      std::max<std::uint64_t>(sizeof(std::string), inlineBytes() + 2);
  const auto most =
      static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  return (most - stackOwnBytes(pageBytes) / 2) / larger;
}

// The largest size named where the run may use `memoryBytes` (and the
// address space has room for the blocks), in pages of `pageBytes`.
inline long long largestMaxSizeFor(std::uint64_t memoryBytes,
                                   std::uint64_t pageBytes = kSmallPage) {
  const std::uint64_t own = stackOwnBytes(pageBytes);
  const std::uint64_t forSlots = memoryBytes > own ? memoryBytes - own : 0;
  return static_cast<long long>(
      std::min({std::uint64_t{std::numeric_limits<std::int32_t>::max()},
                forSlots / slotBytes(), mostSlotsInABlock(pageBytes)}));
}

// What the kernel may keep of a memory cgroup's charges on each
// processor: a batch of 64 pages.
constexpr std::uint64_t chargeBatchOf(std::uint64_t pageBytes) {
  return 64 * pageBytes;
}

// The heap storage of a string of `n` bytes copied into a slot, as the
// library gives it: none within the inline bytes, else at least `n` (libc++
// rounds it up).
inline std::uint64_t storageOf(std::size_t n) {
  const std::string copy(n, 'w');
  return copy.capacity() > inlineBytes() ? copy.capacity() : 0;
}

// The storage a string takes when `n` bytes are asked of it: `n`, or more
// where the library rounds up (libc++ does, to a multiple of 16 less one).
inline std::size_t reservedFor(std::size_t n) {
  std::string s;
  s.reserve(n);
  return s.capacity();
}

// The report's blocks past the first.
constexpr std::uint64_t kBlockBytes = 64 * 1024ULL;
// Where the report finds a string it writes from its slot, kept in the
// slots' reservation: the slot's number in 32 bits, and a size.
constexpr std::uint64_t kFromSlotPlaceBytes =
    sizeof(std::uint32_t) + sizeof(std::size_t);

} // namespace stack_of_strings
