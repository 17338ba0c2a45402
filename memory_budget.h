#pragma once

#include <cstdint>
#include <istream>

// The bytes the machine can give a run now without swapping or meeting the
// OOM killer: MemAvailable of /proc/meminfo, or the physical memory where
// the kernel does not say.
[[nodiscard]] std::uint64_t memoryBudget();

// MemAvailable from the text of /proc/meminfo, in bytes; 0 if it is missing.
[[nodiscard]] std::uint64_t availableMemory(std::istream& meminfo);

// The machine's physical memory, or UINT64_MAX where it cannot be told.
// More than a run can have: the kernel grants it, but the pages that do not
// exist are found missing only when they are written.
[[nodiscard]] std::uint64_t physicalMemory();
