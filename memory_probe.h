#pragma once

// How much memory this run may really use, read from Linux: /proc, the
// memory cgroups and the resource limits.

#include "memory_budget.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Everything the probe decides on besides the files it reads, so that a
// test can give each of them.
struct MemorySources {
  // Put before every path read (/proc/meminfo, /proc/self/status,
  // /proc/self/cgroup, /proc/self/mountinfo, the cgroup files): empty for
  // this machine's own, a directory of a test's for its own.
  std::string root;
  // The machine's physical memory, for a /proc/meminfo without
  // MemAvailable; UINT64_MAX where it cannot be told.
  std::uint64_t physicalBytes = UINT64_MAX;
  // The soft limits RLIMIT_AS and RLIMIT_DATA, in bytes; UINT64_MAX for
  // none. The soft limit is the one the kernel enforces.
  std::uint64_t addressSpaceLimit = UINT64_MAX;
  std::uint64_t dataLimit = UINT64_MAX;
  // The processors the kernel may keep a memory cgroup's charges on.
  std::uint64_t cpus = 1;
};

// The kernel charges a memory cgroup in batches of 64 pages for each
// processor, and counts a batch as used once it is taken: the usage it
// reports may move by that much a processor from one moment to the next.
constexpr std::uint64_t kChargeBatchBytes = 64 * 4096ULL;

// This process's sources: the real /proc and /sys, its own limits.
[[nodiscard]] MemorySources thisProcess();

// What a run may use now, each without swapping or meeting the OOM killer:
// the least of
//  - MemAvailable of meminfo (physicalBytes where it is missing);
//  - its memory cgroups' limits less their usage (cgroupHeadroom);
//  - the address-space limit less VmSize, and the data limit less VmData,
//    of /proc/self/status.
// Whatever cannot be read counts as no limit.
[[nodiscard]] std::uint64_t budgetBytes(const MemorySources& sources);

// That budget, and where a memory cgroup is what bounds it, its usage's
// uncertainty: a charge batch for each processor.
[[nodiscard]] MemoryBudget budgetFor(const MemorySources& sources);

[[nodiscard]] inline MemoryBudget memoryBudget() {
  return budgetFor(thisProcess());
}

// The bytes of the line `key` ("MemAvailable:", "VmData:", ...) of a text
// in the form of /proc/meminfo, whose numbers are in kB; UINT64_MAX if it
// is missing or not a number.
[[nodiscard]] std::uint64_t kibLine(std::istream& text, std::string_view key);

// What the memory cgroups of this process still allow: for each group it
// is in (cgroup v2, and v1's memory controller) and every ancestor up to
// where its hierarchy is mounted, the limit less the usage, the least of
// them; UINT64_MAX where there is no limit or nothing can be read. Every
// path it reads is under `root`.
[[nodiscard]] std::uint64_t cgroupHeadroom(const std::string& root);
