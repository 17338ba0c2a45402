#include "memory_probe.h"

#include <algorithm>

#include <windows.h>

#include <psapi.h>

namespace stack_of_strings {

MemoryFacts factsOf(const WindowsMemory& memory) {
  MemoryFacts facts;
  facts.bound(std::min(memory.availablePhysical, memory.availableCommit));
  facts.bound(memory.availableVirtual);
  facts.bound(leftUnder(memory.jobLimit, memory.committed));
  facts.pageBytes = memory.pageBytes;
  return facts;
}

namespace {

// The lower of the process's and the job's memory limit, where the job
// the process runs in sets one.
std::uint64_t jobLimit() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation,
                                &job, sizeof job, nullptr) == 0) {
    return WindowsMemory::kUnknown;
  }
  std::uint64_t limit = WindowsMemory::kUnknown;
  const DWORD flags = job.BasicLimitInformation.LimitFlags;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
    limit = std::min<std::uint64_t>(limit, job.ProcessMemoryLimit);
  }
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
    limit = std::min<std::uint64_t>(limit, job.JobMemoryLimit);
  }
  return limit;
}

} // namespace

WindowsMemory thisProcessMemory() {
  WindowsMemory memory;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != 0) {
    memory.availablePhysical = status.ullAvailPhys;
    memory.availableCommit = status.ullAvailPageFile;
    memory.availableVirtual = status.ullAvailVirtual;
  }
  memory.jobLimit = jobLimit();
  if (memory.jobLimit != WindowsMemory::kUnknown) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(
            GetCurrentProcess(),
            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
            sizeof counters) != 0) {
      memory.committed = counters.PrivateUsage;
    }
  }
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  if (system.dwPageSize > 0) {
    memory.pageBytes = system.dwPageSize;
  }
  return memory;
}

} // namespace stack_of_strings
