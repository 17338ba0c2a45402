#pragma once

#include <cstdint>
#include <istream>

// The bytes the machine can give a run now without swapping or meeting the
// OOM killer: MemAvailable of /proc/meminfo, or the physical memory where
// the kernel does not say.
[[nodiscard]] std::uint64_t memoryBudget();

// MemAvailable from the text of /proc/meminfo, in bytes; 0 if it is missing.
[[nodiscard]] std::uint64_t availableMemory(std::istream& meminfo);
