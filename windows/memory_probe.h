#pragma once

// What Windows says of the memory this run may use: the facts budgetFor()
// takes, measured with the system's own calls.

#include "memory_budget.h"

#include <cstdint>

namespace stack_of_strings {

// The figures the system gives, each unknown where it could not be read.
struct WindowsMemory {
  static constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

  // GlobalMemoryStatusEx: the physical memory available, the commit charge
  // the system can still give (ullAvailPageFile), and the address space
  // the process has left (ullAvailVirtual).
  std::uint64_t availablePhysical = kUnknown;
  std::uint64_t availableCommit = kUnknown;
  std::uint64_t availableVirtual = kUnknown;
  // The memory limit of the job the process runs in, where a CI runner or
  // a container puts one (the lower of a process and a job limit), and
  // what the process has committed.
  std::uint64_t jobLimit = kUnknown;
  std::uint64_t committed = kUnknown;
  std::uint64_t pageBytes = kUnknown;
};

// The bounds of those figures: what is available, the lower of the
// physical memory and the commit charge left; the address space left; and
// a job's limit less what the process has committed. None is uncertain:
// Windows charges a job by what is committed, not in batches.
[[nodiscard]] MemoryFacts factsOf(const WindowsMemory& memory);

// This process's figures.
[[nodiscard]] WindowsMemory thisProcessMemory();

} // namespace stack_of_strings
