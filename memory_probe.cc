#include "memory_probe.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

std::uint64_t kibLine(std::istream& text, std::string_view key) {
  std::string line;
  while (std::getline(text, line)) {
    if (line.compare(0, key.size(), key) != 0) {
      continue;
    }
    std::istringstream rest(line.substr(key.size()));
    std::uint64_t kib = 0;
    if (!(rest >> kib)) {
      return UINT64_MAX;
    }
    return kib <= UINT64_MAX / 1024 ? kib * 1024 : UINT64_MAX;
  }
  return UINT64_MAX;
}

namespace {

// A file's first word as a number of bytes: UINT64_MAX for "max", for a
// missing file and for anything else that is not a number.
std::uint64_t numberIn(const std::string& path) {
  std::ifstream file(path);
  std::string word;
  if (!(file >> word) ||
      word.find_first_not_of("0123456789") != std::string::npos) {
    return UINT64_MAX;
  }
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() ? value : UINT64_MAX;
}

// The value of `key` among the "key value" lines of a memory.stat;
// UINT64_MAX if it is missing.
std::uint64_t statValue(const std::string& path, std::string_view key) {
  std::ifstream stat(path);
  std::string name;
  std::uint64_t value = 0;
  while (stat >> name >> value) {
    if (name == key) {
      return value;
    }
  }
  return UINT64_MAX;
}

// What a group uses that the kernel will not give back on demand: its
// usage less its inactive file cache (as a container's working set is
// counted), or the whole usage where the cache cannot be read.
std::uint64_t usageBeyondCache(const std::string& dir, const char* usageFile,
                               std::string_view inactiveKey) {
  const std::uint64_t usage = numberIn(dir + "/" + usageFile);
  const std::uint64_t cache = statValue(dir + "/memory.stat", inactiveKey);
  if (usage == UINT64_MAX || cache == UINT64_MAX) {
    return usage;
  }
  return usage > cache ? usage - cache : 0;
}

// A usage that cannot be read counts as none.
std::uint64_t headroom(std::uint64_t limit, std::uint64_t usage) {
  if (limit == UINT64_MAX) {
    return UINT64_MAX;
  }
  if (usage == UINT64_MAX) {
    return limit;
  }
  return limit > usage ? limit - usage : 0;
}

// Whether `item` is one of the comma-separated words of `list`.
bool inList(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == item) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    list.remove_prefix(comma + 1);
  }
  return false;
}

// A path of mountinfo as the kernel writes it: a space, tab, newline or
// backslash as a backslash and three octal digits.
std::string unescaped(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) {
      return at < field.size() && field[at] >= '0' && field[at] <= '7';
    };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      path +=
          static_cast<char>((field[i + 1] - '0') * 64 +
                            (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    path += field[i];
  }
  return path;
}

// A hierarchy of cgroups as it is mounted: v2's, or one of v1's.
struct Mount {
  std::string root;  // the group the mount shows at its top
  std::string point; // where it is mounted
};

// The mount of cgroup v2 (`type` "cgroup2") or of v1's controller
// (`type` "cgroup" with `option` among its super options).
std::optional<Mount> findMount(const std::string& root, std::string_view type,
                               std::string_view option) {
  std::ifstream mountinfo(root + "/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) {
      continue;
    }
    std::istringstream before(line.substr(0, dash));
    std::istringstream after(line.substr(dash + 3));
    std::string id, parent, device, groupRoot, point, fsType, source, options;
    before >> id >> parent >> device >> groupRoot >> point;
    after >> fsType >> source >> options;
    if (fsType != type) {
      continue;
    }
    if (!option.empty() && !inList(options, option)) {
      continue;
    }
    return Mount{unescaped(groupRoot), root + unescaped(point)};
  }
  return std::nullopt;
}

// The group's path in /proc/self/cgroup: the line of hierarchy 0 for v2,
// or the one whose controllers include `controller` for v1.
std::optional<std::string> groupPath(const std::string& root,
                                     std::string_view controller) {
  std::ifstream cgroup(root + "/proc/self/cgroup");
  std::string line;
  while (std::getline(cgroup, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool wanted = controller.empty() ? line.compare(0, first, "0") == 0 &&
                                                 controllers.empty()
                                           : inList(controllers, controller);
    if (wanted) {
      return line.substr(second + 1);
    }
  }
  return std::nullopt;
}

// The group's path below the mount point: empty for the mount's top. A
// group outside what the mount shows (another cgroup namespace) is taken
// to be the top.
std::string below(const Mount& mount, const std::string& group) {
  if (mount.root == "/") {
    return group == "/" ? std::string() : group;
  }
  if (group.compare(0, mount.root.size(), mount.root) != 0) {
    return {};
  }
  return group.substr(mount.root.size());
}

// The files of one kind of hierarchy: its limit, its usage, and the key
// of memory.stat for the inactive file cache counted in that usage.
struct Files {
  const char* limit;
  const char* usage;
  const char* inactiveCache;
};

constexpr Files kV2Files{"memory.max", "memory.current", "inactive_file"};
// v1's memory.stat says both its own and the hierarchy's: the usage is
// the hierarchy's too.
constexpr Files kV1Files{"memory.limit_in_bytes", "memory.usage_in_bytes",
                         "total_inactive_file"};

// The least of limit less usage over the group and its ancestors, up to
// the mount point.
std::uint64_t leastHeadroom(const Mount& mount, const std::string& group,
                            const Files& files) {
  std::string path = below(mount, group);
  std::uint64_t least = UINT64_MAX;
  for (;;) {
    const std::string dir = mount.point + path;
    least = std::min(least, headroom(numberIn(dir + "/" + files.limit),
                                     usageBeyondCache(dir, files.usage,
                                                      files.inactiveCache)));
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) {
      return least;
    }
    path.resize(slash);
  }
}

} // namespace

std::uint64_t cgroupHeadroom(const std::string& root) {
  std::uint64_t least = UINT64_MAX;
  if (const auto mount = findMount(root, "cgroup2", "")) {
    if (const auto group = groupPath(root, "")) {
      least = std::min(least, leastHeadroom(*mount, *group, kV2Files));
    }
  }
  if (const auto mount = findMount(root, "cgroup", "memory")) {
    if (const auto group = groupPath(root, "memory")) {
      least = std::min(least, leastHeadroom(*mount, *group, kV1Files));
      // Where the ancestors cannot be seen, the kernel still says the
      // least of their limits.
      const std::string dir = mount->point + below(*mount, *group);
      least = std::min(
          least,
          headroom(
              statValue(dir + "/memory.stat", "hierarchical_memory_limit"),
              usageBeyondCache(dir, kV1Files.usage, kV1Files.inactiveCache)));
    }
  }
  return least;
}

namespace {

std::uint64_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return limit.rlim_cur;
}

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

std::uint64_t kibLineOf(const std::string& path, std::string_view key) {
  std::ifstream file(path);
  return kibLine(file, key);
}

} // namespace

MemorySources thisProcess() {
  const long cpus = sysconf(_SC_NPROCESSORS_CONF);
  return {"", physicalMemory(), softLimit(RLIMIT_AS), softLimit(RLIMIT_DATA),
          cpus > 0 ? static_cast<std::uint64_t>(cpus) : 1};
}

MemoryBudget budgetFor(const MemorySources& sources) {
  std::uint64_t available =
      kibLineOf(sources.root + "/proc/meminfo", "MemAvailable:");
  if (available == UINT64_MAX) {
    available = sources.physicalBytes;
  }
  const std::string status = sources.root + "/proc/self/status";
  const std::uint64_t others = std::min(
      {available,
       headroom(sources.addressSpaceLimit, kibLineOf(status, "VmSize:")),
       headroom(sources.dataLimit, kibLineOf(status, "VmData:"))});
  // Read once: read again, it would say something else.
  const std::uint64_t cgroup = cgroupHeadroom(sources.root);
  if (cgroup < others) {
    return MemoryBudget(cgroup, sources.cpus * kChargeBatchBytes);
  }
  return MemoryBudget(others);
}

std::uint64_t budgetBytes(const MemorySources& sources) {
  return budgetFor(sources).bytes();
}
