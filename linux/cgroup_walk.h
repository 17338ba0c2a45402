#pragma once

// The memory cgroups this process is in, found through /proc/self/cgroup
// and /proc/self/mountinfo (cgroup v2's hierarchy, and v1's memory
// controller), and the limits of each group from its own up to where its
// hierarchy is mounted.

#include "files.h"
#include "memory_budget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stack_of_strings {

// Where a hierarchy is mounted, and the directory of the process's own
// group in it; both empty where there is none.
struct CgroupDirs {
  std::string mount;
  std::string own;
  [[nodiscard]] bool found() const { return !own.empty(); }
};

// One memory cgroup the run is in, or one above it: what it may hold, what
// it holds, and how much of that is inactive file cache, which the kernel
// gives back on demand; each kUnknown where it could not be read.
struct CgroupUse {
  std::uint64_t limit = MemoryFacts::kUnknown;
  std::uint64_t usage = MemoryFacts::kUnknown;
  std::uint64_t inactiveFile = MemoryFacts::kUnknown;

  bool operator==(const CgroupUse&) const = default;
};

struct OwnCgroups {
  CgroupDirs v2;
  CgroupDirs v1;
};

[[nodiscard]] OwnCgroups ownCgroups(Files& files);

// Each group from the own one up to the mount that has a limit, with its
// usage and inactive file cache: v2's, then v1's, for which also the limit
// its memory.stat gives for the whole hierarchy, which holds where the
// groups above cannot be seen. Every file is read once, and a group's
// usage only where there is a limit to take it from.
[[nodiscard]] std::vector<CgroupUse> limitedGroups(Files& files,
                                                   const OwnCgroups& own);

} // namespace stack_of_strings
