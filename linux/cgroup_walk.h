#pragma once

// The memory cgroups this process is in, found through /proc/self/cgroup
// and /proc/self/mountinfo (cgroup v2's hierarchy, and v1's memory
// controller), and the limits of each group from its own up to where its
// hierarchy is mounted.

#include "files.h"
#include "memory_budget.h"

#include <string>
#include <vector>

namespace stack_of_strings {

// Where a hierarchy is mounted, and the directory of the process's own
// group in it; both empty where there is none.
struct CgroupPlace {
  std::string mount;
  std::string own;
  [[nodiscard]] bool found() const { return !own.empty(); }
};

struct OwnCgroups {
  CgroupPlace v2;
  CgroupPlace v1;
};

[[nodiscard]] OwnCgroups ownCgroups(Files& files);

// Each group from the own one up to the mount that has a limit, with its
// usage and inactive file cache: v2's, then v1's, for which also the limit
// its memory.stat gives for the whole hierarchy, which holds where the
// groups above cannot be seen. Every file is read once, and a group's
// usage only where there is a limit to take it from.
[[nodiscard]] std::vector<MemoryFacts::Group>
limitedGroups(Files& files, const OwnCgroups& own);

} // namespace stack_of_strings
