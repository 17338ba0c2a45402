#include "memory_budget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

std::int32_t MemoryBudget::largestCapacity() const {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(
      std::numeric_limits<std::int32_t>::max(), total / sizeof(std::string)));
}

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return UINT64_MAX; // unknown: let the allocations themselves decide
  }
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

std::uint64_t availableMemory(std::istream& meminfo) {
  std::string key;
  std::uint64_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") {
      return kib <= UINT64_MAX / 1024 ? kib * 1024 : UINT64_MAX;
    }
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

MemoryBudget memoryBudget() {
  std::ifstream meminfo("/proc/meminfo");
  const std::uint64_t available = availableMemory(meminfo);
  return MemoryBudget(available != 0 ? available : physicalMemory());
}
