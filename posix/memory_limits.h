#pragma once

// What every POSIX system says of the memory a run may use: its soft
// resource limits, its page size and, where sysconf() tells them, its
// physical pages; and the descriptors to read what a system says besides.

#include "memory_budget.h"

#include <cstdint>
#include <sys/resource.h>

namespace stack_of_strings {

// The soft limit of `resource` (RLIMIT_AS, RLIMIT_DATA), the one the
// kernel enforces; MemoryFacts::kUnknown for none.
[[nodiscard]] std::uint64_t softLimit(int resource);

// The machine's physical memory where sysconf() tells its pages (not every
// system's does); MemoryFacts::kUnknown elsewhere.
[[nodiscard]] std::uint64_t physicalMemory();

// The size of a page; MemoryFacts::kUnknown where it cannot be had.
[[nodiscard]] std::uint64_t pageSize();

// The bounds of what POSIX alone gives: the address-space and data
// limits, the physical memory as what is available, and the page size.
// What is mapped and the data segment in use are not told, so each limit
// counts whole.
[[nodiscard]] MemoryFacts posixMemoryFacts();

// The soft descriptor limit raised to the hard one for as long as this
// lives, where that is higher: a run allowed few descriptors (`ulimit -n
// 3`) has them all taken by its standard streams, and reads its system's
// files with the rest. Put back as it was when it goes.
class DescriptorsForReading {
public:
  DescriptorsForReading();
  ~DescriptorsForReading();
  DescriptorsForReading(const DescriptorsForReading&) = delete;
  DescriptorsForReading& operator=(const DescriptorsForReading&) = delete;

private:
  rlimit before{};
  bool raised = false;
};

} // namespace stack_of_strings
