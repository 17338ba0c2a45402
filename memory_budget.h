#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// What a run may take of memory, and how it is shared: the stack's slots
// first, reserved at creation, then the text of the strings.
//
// A long string's text can be in memory three times at once: as the word
// read, in its slot, and in the copy pop hands out. (While the word is
// read, its old and new storage are both held as it grows; when it is
// pushed, the word and the copy push stores.) So the text the stack holds
// and the word being read share a third of what the slots leave.
class MemoryBudget {
public:
  static constexpr std::uint64_t kTextCopies = 3;

  explicit MemoryBudget(std::uint64_t bytes) : total(bytes) {}

  // The largest capacity whose slots fit, at most the largest 32-bit one.
  [[nodiscard]] std::int32_t largestCapacity() const;

  // The most storage the turn's word may take while a stack of `capacity`
  // slots holds `heldBytes` of text on the heap. A word that fits in a
  // string's own storage needs none, so "x" can always be read.
  [[nodiscard]] std::size_t wordLimit(std::int32_t capacity,
                                      std::uint64_t heldBytes) const {
    const std::uint64_t share = (total - slotBytes(capacity)) / kTextCopies;
    const std::uint64_t left = heldBytes < share ? share - heldBytes : 0;
    return static_cast<std::size_t>(left > kInlineBytes ? left : kInlineBytes);
  }

  [[nodiscard]] std::uint64_t bytes() const { return total; }

private:
  // What a string holds without storage of its own (libstdc++'s).
  static constexpr std::uint64_t kInlineBytes = 15;

  static std::uint64_t slotBytes(std::int32_t capacity) {
    return static_cast<std::uint64_t>(capacity) * sizeof(std::string);
  }

  std::uint64_t total;
};

// The budget of this run: the least of what it may really use now, each
// without swapping or meeting the OOM killer.
//  - MemAvailable of /proc/meminfo (the physical memory where it is missing);
//  - its memory cgroup's limit less its usage (cgroupHeadroom);
//  - the address-space and data-segment limits less what the process
//    already maps (limitHeadroom).
// Whatever cannot be read counts as no limit.
[[nodiscard]] MemoryBudget memoryBudget();

// The bytes of the line `key` ("MemAvailable:", "VmData:", ...) of a text
// in the form of /proc/meminfo, whose numbers are in kB; UINT64_MAX if it
// is missing or not a number.
[[nodiscard]] std::uint64_t kibLine(std::istream& text, std::string_view key);

// What the memory cgroups of this process still allow: for each group it
// is in (cgroup v2, and v1's memory controller) and every ancestor up to
// where its hierarchy is mounted, the limit less the usage, the least of
// them; UINT64_MAX where there is no limit or nothing can be read. Every
// path it reads is under `root`, so that a test can lay out its own /proc
// and /sys.
[[nodiscard]] std::uint64_t cgroupHeadroom(const std::string& root = "");

// What `limit` (RLIMIT_AS or RLIMIT_DATA, in bytes) leaves beside the
// `used` bytes; UINT64_MAX for no limit.
[[nodiscard]] std::uint64_t limitHeadroom(std::uint64_t limit,
                                          std::uint64_t used);

// The machine's physical memory, or UINT64_MAX where it cannot be told.
// More than a run can have: the kernel grants it, but the pages that do not
// exist are found missing only when they are written.
[[nodiscard]] std::uint64_t physicalMemory();
