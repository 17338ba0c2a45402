#include "cgroup_walk.h"

#include "proc_text.h"

#include <string_view>

namespace stack_of_strings {

namespace {

using proc_text::nextField;
using proc_text::nextLine;

// A hierarchy of cgroups as it is mounted, and where the process is in it.
struct Hierarchy {
  std::string root;  // the group the mount shows at its top
  std::string mount; // where it is mounted
  std::string group; // the process's group, as /proc/self/cgroup names it
};

// Where the hierarchies are mounted: the first of cgroup v2's, and of v1's
// with the memory controller.
void findMounts(std::string_view mountinfo, Hierarchy& v2, Hierarchy& v1) {
  while (!mountinfo.empty()) {
    const std::string_view line = nextLine(mountinfo);
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) {
      continue;
    }
    std::string_view before = line.substr(0, dash);
    std::string_view after = line.substr(dash + 3);
    for (int skipped = 0; skipped < 3; ++skipped) { // id, parent, device
      nextField(before);
    }
    const std::string_view groupRoot = nextField(before);
    const std::string_view mountedAt = nextField(before);
    const std::string_view type = nextField(after);
    nextField(after); // the source
    const std::string_view options = nextField(after);
    Hierarchy* h = nullptr;
    if (type == "cgroup2") {
      h = &v2;
    } else if (type == "cgroup" && proc_text::inList(options, "memory")) {
      h = &v1;
    }
    if (h != nullptr && h->mount.empty()) {
      h->root = proc_text::unescaped(groupRoot);
      h->mount = proc_text::unescaped(mountedAt);
    }
  }
}

// The process's group in each: the line of hierarchy 0 for v2, the first
// whose controllers include memory for v1.
void findGroups(std::string_view cgroup, Hierarchy& v2, Hierarchy& v1) {
  while (!cgroup.empty()) {
    const std::string_view line = nextLine(cgroup);
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) {
      continue;
    }
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) {
      continue;
    }
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers =
        line.substr(first + 1, second - first - 1);
    Hierarchy& h = id == "0" && controllers.empty() ? v2 : v1;
    if (&h == &v1 && !proc_text::inList(controllers, "memory")) {
      continue;
    }
    if (h.group.empty()) {
      h.group = line.substr(second + 1);
    }
  }
}

// The group's path below the mount, compared by whole components:
// empty for the mount's top. A group outside what the mount shows
// (another cgroup namespace) is taken to be the top.
std::string below(const Hierarchy& h) {
  if (h.root == "/") {
    return h.group == "/" ? std::string() : h.group;
  }
  if (h.group.size() > h.root.size() &&
      h.group.compare(0, h.root.size(), h.root) == 0 &&
      h.group[h.root.size()] == '/') {
    return h.group.substr(h.root.size());
  }
  return {};
}

CgroupDirs dirsIn(const Hierarchy& h) {
  if (h.mount.empty() || h.group.empty()) {
    return {};
  }
  return {h.mount, h.mount + below(h)};
}

// The files of one kind of hierarchy: its limit, its usage, and the key
// of memory.stat for the inactive file cache counted in that usage.
struct GroupFiles {
  const char* limit;
  const char* usage;
  const char* inactiveCache;
};

constexpr GroupFiles kV2Files{"memory.max", "memory.current", "inactive_file"};
// v1's memory.stat says both its own and the hierarchy's: the usage is
// the hierarchy's too.
constexpr GroupFiles kV1Files{"memory.limit_in_bytes", "memory.usage_in_bytes",
                              "total_inactive_file"};

// No machine has this much: v1 says 2^63 bytes less a page for a group
// without a limit.
constexpr std::uint64_t kLimitless = 1ULL << 62;

// The groups of `dirs` that have a limit, up from the own one; with
// `hierarchical`, the limit of the whole hierarchy that the own group's
// memory.stat says.
void readGroups(Files& files, const CgroupDirs& dirs, const GroupFiles& kind,
                bool hierarchical, std::vector<CgroupUse>& into) {
  std::string dir = dirs.own;
  for (bool own = true;; own = false) {
    const std::uint64_t limit = files.firstNumber(dir + "/" + kind.limit);
    const bool limited = limit < kLimitless;
    const bool whole = own && hierarchical;
    const std::string stat =
        limited || whole ? files.contents(dir + "/memory.stat") : "";
    std::uint64_t wholeLimit =
        whole ? proc_text::statValue(stat, "hierarchical_memory_limit")
              : proc_text::kUnknown;
    if (wholeLimit >= kLimitless) {
      wholeLimit = proc_text::kUnknown;
    }
    if (limited || wholeLimit != proc_text::kUnknown) {
      const std::uint64_t usage = files.firstNumber(dir + "/" + kind.usage);
      const std::uint64_t cache =
          proc_text::statValue(stat, kind.inactiveCache);
      for (const std::uint64_t each : {limit, wholeLimit}) {
        if (each < kLimitless) {
          into.push_back({each, usage, cache});
        }
      }
    }
    // Up a component, never past the mount.
    const std::size_t slash = dir.find_last_of('/');
    if (dir.size() <= dirs.mount.size() || slash == std::string::npos ||
        slash < dirs.mount.size()) {
      return;
    }
    dir.resize(slash);
  }
}

} // namespace

OwnCgroups ownCgroups(Files& files) {
  Hierarchy v2;
  Hierarchy v1;
  findMounts(files.contents("/proc/self/mountinfo"), v2, v1);
  if (v2.mount.empty() && v1.mount.empty()) {
    return {};
  }
  findGroups(files.contents("/proc/self/cgroup"), v2, v1);
  return {dirsIn(v2), dirsIn(v1)};
}

std::vector<CgroupUse> limitedGroups(Files& files, const OwnCgroups& own) {
  std::vector<CgroupUse> groups;
  if (own.v2.found()) {
    readGroups(files, own.v2, kV2Files, false, groups);
  }
  if (own.v1.found()) {
    readGroups(files, own.v1, kV1Files, true, groups);
  }
  return groups;
}

} // namespace stack_of_strings
