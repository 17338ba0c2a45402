#include "address_space.h"

#include "proc_text.h"

#include <sys/personality.h>

namespace stack_of_strings {

Unmapped unmappedIn(std::string_view maps) {
  using proc_text::kUnknown;
  Unmapped found;
  std::uint64_t lastEnd = kUnknown; // of the mapping before, if any
  while (!maps.empty()) {
    std::string_view line = proc_text::nextLine(maps);
    const std::string_view range = proc_text::nextField(line);
    const std::size_t dash = range.find('-');
    const std::uint64_t start =
        proc_text::unsignedIn(range.substr(0, dash), 16);
    const std::uint64_t end =
        dash == std::string_view::npos
            ? kUnknown
            : proc_text::unsignedIn(range.substr(dash + 1), 16);
    if (start == kUnknown || end == kUnknown) {
      continue;
    }
    const bool stack = line.ends_with(" [stack]");
    if (lastEnd != kUnknown && start > lastEnd && !stack) {
      const std::uint64_t gap = start - lastEnd;
      found.bytes += gap;
      AddressGaps& gaps = found.gaps;
      if (gap > gaps.largest) {
        gaps.next = gaps.largest;
        gaps.largest = gap;
      } else if (gap > gaps.next) {
        gaps.next = gap;
      }
    }
    lastEnd = end;
  }
  return found;
}

bool layoutIsRandom(Files& files) {
  const std::uint64_t machine =
      files.firstNumber("/proc/sys/kernel/randomize_va_space");
  const int persona = personality(0xffffffff);
  return machine != 0 && (persona == -1 || (persona & ADDR_NO_RANDOMIZE) == 0);
}

std::uint64_t gapsShift(Files& files, std::uint64_t pageBytes) {
  std::uint64_t bits = files.firstNumber("/proc/sys/vm/mmap_rnd_compat_bits");
  if (bits == proc_text::kUnknown) {
    bits = files.firstNumber("/proc/sys/vm/mmap_rnd_bits");
  }
  if (bits > 32) { // unknown too
    bits = 8;
  }
  return (32ULL << 20) + 2048 * pageBytes + (pageBytes << bits);
}

} // namespace stack_of_strings
