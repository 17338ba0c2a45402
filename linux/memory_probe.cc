#include "memory_probe.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

// Whether a file could not be opened for want of a descriptor since the
// facts began to be read: then what it would have said is not known to be
// nothing.
bool descriptorsRanOut = false;

// The whole of a small file; empty where it cannot be read.
std::string contents(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    descriptorsRanOut = descriptorsRanOut || errno == EMFILE || errno == ENFILE;
    return text;
  }
  // The files of /proc and /sys say no size: read until the end.
  constexpr std::size_t kPiece = 4096;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kPiece);
    const ssize_t got = read(fd, text.data() + had, kPiece);
    if (got < 0 && errno == EINTR) {
      text.resize(had);
      continue;
    }
    text.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) {
      break;
    }
  }
  close(fd);
  return text;
}

// Takes the next line off `text`, without its newline.
std::string_view nextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Takes the next field off `text`, fields being separated by spaces, tabs
// or newlines.
std::string_view nextField(std::string_view& text) {
  std::size_t from = 0;
  while (from < text.size() && isBlank(text[from])) {
    ++from;
  }
  std::size_t to = from;
  while (to < text.size() && !isBlank(text[to])) {
    ++to;
  }
  const std::string_view field = text.substr(from, to - from);
  text.remove_prefix(to);
  return field;
}

// A whole field of decimal digits; unknown for anything else ("max" too).
std::uint64_t number(std::string_view field) {
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() ||
      field.empty()) {
    return kUnknown;
  }
  return value;
}

// The value of `key` among the "key value" lines of a memory.stat.
std::uint64_t statValue(std::string_view stat, std::string_view key) {
  while (!stat.empty()) {
    std::string_view line = nextLine(stat);
    if (nextField(line) == key) {
      return number(nextField(line));
    }
  }
  return kUnknown;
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
std::string unescaped(std::string_view field) {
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

// A hierarchy of cgroups as it is mounted, and where the process is in it.
struct Hierarchy {
  std::string root;  // the group the mount shows at its top
  std::string point; // where it is mounted
  std::string group; // the process's group, as /proc/self/cgroup names it
  [[nodiscard]] bool found() const { return !point.empty() && !group.empty(); }
};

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

// No machine has this much: v1 says 2^63 bytes less a page for a group
// without a limit.
constexpr std::uint64_t kNoLimit = 1ULL << 62;

// The group's path below the mount point, compared by whole components:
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

// The first field of a file as a number; unknown for "max", for a missing
// file and for anything else that is not a number.
std::uint64_t numberIn(const std::string& path) {
  const std::string text = contents(path);
  std::string_view rest = text;
  return number(nextField(rest));
}

// Each group from the process's own up to the mount point that has a
// limit, with its usage and inactive file cache; and with `hierarchical`,
// the limit of the whole hierarchy that the own group's memory.stat says.
// Every file is read once, and a group's usage only where there is a
// limit to take it from.
void readGroups(const Hierarchy& h, const Files& files, bool hierarchical,
                std::vector<MemoryFacts::Group>& into) {
  std::string path = below(h);
  for (bool own = true;; own = false) {
    const std::string dir = h.point + path + "/";
    const std::uint64_t limit = numberIn(dir + files.limit);
    const bool limited = limit < kNoLimit;
    const bool whole = own && hierarchical;
    const std::string stat =
        limited || whole ? contents(dir + "memory.stat") : std::string();
    std::uint64_t wholeLimit =
        whole ? statValue(stat, "hierarchical_memory_limit") : kUnknown;
    if (wholeLimit >= kNoLimit) {
      wholeLimit = kUnknown;
    }
    if (limited || wholeLimit != kUnknown) {
      const std::uint64_t usage = numberIn(dir + files.usage);
      const std::uint64_t cache = statValue(stat, files.inactiveCache);
      for (const std::uint64_t each : {limit, wholeLimit}) {
        if (each < kNoLimit) {
          into.push_back({each, usage, cache});
        }
      }
    }
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) {
      return;
    }
    path.resize(slash);
  }
}

// Where the hierarchies are mounted: the first of cgroup v2's, and of v1's
// with the memory controller.
void findMounts(std::string_view mountinfo, const std::string& root,
                Hierarchy& v2, Hierarchy& v1) {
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
    const std::string_view point = nextField(before);
    const std::string_view type = nextField(after);
    nextField(after); // the source
    const std::string_view options = nextField(after);
    Hierarchy* h = nullptr;
    if (type == "cgroup2") {
      h = &v2;
    } else if (type == "cgroup" && inList(options, "memory")) {
      h = &v1;
    }
    if (h != nullptr && h->point.empty()) {
      h->root = unescaped(groupRoot);
      h->point = root + unescaped(point);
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
    if (&h == &v1 && !inList(controllers, "memory")) {
      continue;
    }
    if (h.group.empty()) {
      h.group = line.substr(second + 1);
    }
  }
}

std::uint64_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kUnknown;
  }
  return limit.rlim_cur;
}

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return kUnknown;
  }
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

// A whole field of hexadecimal digits; unknown for anything else.
std::uint64_t hexNumber(std::string_view field) {
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size() ||
      field.empty()) {
    return kUnknown;
  }
  return value;
}

} // namespace

Unmapped unmappedIn(std::string_view maps) {
  Unmapped found;
  std::uint64_t lastEnd = kUnknown; // of the mapping before, if any
  while (!maps.empty()) {
    std::string_view line = nextLine(maps);
    const std::string_view range = nextField(line);
    const std::size_t dash = range.find('-');
    const std::uint64_t start = hexNumber(range.substr(0, dash));
    const std::uint64_t end = dash == std::string_view::npos
                                  ? kUnknown
                                  : hexNumber(range.substr(dash + 1));
    if (start == kUnknown || end == kUnknown) {
      continue;
    }
    const bool stack = line.ends_with(" [stack]");
    if (lastEnd != kUnknown && start > lastEnd && !stack) {
      const std::uint64_t gap = start - lastEnd;
      found.bytes += gap;
      AddressGaps& gaps = found.gaps;
      if (gap > gaps.largest) {
        gaps.next = gaps.largest;
        gaps.largest = gap;
      } else if (gap > gaps.next) {
        gaps.next = gap;
      }
    }
    lastEnd = end;
  }
  return found;
}

std::uint64_t kibValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::string_view line = nextLine(text);
    if (line.substr(0, key.size()) != key) {
      continue;
    }
    line.remove_prefix(key.size());
    const std::uint64_t kib = number(nextField(line));
    return kib <= kUnknown / 1024 ? kib * 1024 : kUnknown;
  }
  return kUnknown;
}

namespace {

// The process's place in cgroup v2's hierarchy and in v1's memory one.
struct Places {
  Hierarchy v2;
  Hierarchy v1;
};

Places places(const std::string& root) {
  Places found;
  findMounts(contents(root + "/proc/self/mountinfo"), root, found.v2, found.v1);
  if (!found.v2.point.empty() || !found.v1.point.empty()) {
    findGroups(contents(root + "/proc/self/cgroup"), found.v2, found.v1);
  }
  return found;
}

} // namespace

std::uint64_t memoryStatValue(const std::string& dir, std::string_view key) {
  return statValue(contents(dir + "/memory.stat"), key);
}

OwnCgroups ownCgroups(const std::string& root) {
  const auto [v2, v1] = places(root);
  return {v2.found() ? v2.point + below(v2) : "",
          v1.found() ? v1.point + below(v1) : ""};
}

MemoryFacts readMemoryFacts(const std::string& root) {
  descriptorsRanOut = false;
  MemoryFacts facts;
  facts.available = kibValue(contents(root + "/proc/meminfo"), "MemAvailable:");
  {
    const auto [v2, v1] = places(root);
    if (v2.found()) {
      readGroups(v2, kV2Files, false, facts.groups);
    }
    if (v1.found()) {
      readGroups(v1, kV1Files, true, facts.groups);
    }
  }
  // Last, so that what the process is said to map includes whatever the
  // reading before has made the heap grow by.
  const std::string status = contents(root + "/proc/self/status");
  facts.mapped = kibValue(status, "VmSize:");
  facts.data = kibValue(status, "VmData:");
  // A 64-bit address space is larger than any memory.
  if constexpr (std::numeric_limits<std::uintptr_t>::digits < 64) {
    const std::string maps = contents(root + "/proc/self/maps");
    if (!maps.empty()) {
      const Unmapped unmapped = unmappedIn(maps);
      facts.unmapped = unmapped.bytes;
      facts.gaps = unmapped.gaps;
    }
  }
  facts.unread = descriptorsRanOut;
  return facts;
}

namespace {

// The soft descriptor limit raised to the hard one while the files are
// read, where that is higher: a run allowed few descriptors (`ulimit -n
// 3`) has them all taken by its standard streams.
class DescriptorsForReading {
public:
  DescriptorsForReading() {
    if (getrlimit(RLIMIT_NOFILE, &before) != 0 ||
        before.rlim_cur >= before.rlim_max) {
      return;
    }
    const rlimit all{before.rlim_max, before.rlim_max};
    raised = setrlimit(RLIMIT_NOFILE, &all) == 0;
  }
  ~DescriptorsForReading() {
    if (raised) {
      setrlimit(RLIMIT_NOFILE, &before);
    }
  }
  DescriptorsForReading(const DescriptorsForReading&) = delete;
  DescriptorsForReading& operator=(const DescriptorsForReading&) = delete;

private:
  rlimit before{};
  bool raised = false;
};

// Whether the kernel lays out this process's memory at random: unless it
// is turned off for the machine or for the process (setarch -R).
bool layoutIsRandom() {
  const std::uint64_t machine = numberIn("/proc/sys/kernel/randomize_va_space");
  const int persona = personality(0xffffffff);
  return machine != 0 && (persona == -1 || (persona & ADDR_NO_RANDOMIZE) == 0);
}

// Where the kernel lays out memory at random, the stack's top moves by up
// to 8 KiB within its pages on x86 (less elsewhere): so much more, and a
// page, may be mapped for the same arguments and environment.
constexpr std::uint64_t kStackOffsetBytes = 8 * 1024ULL;

// How much a gap of a 32-bit address space may shrink from one start to
// the next: the heap's start moves by up to 32 MiB, the stack's top by up
// to 8 MiB (2048 pages), and the mappings' base by 2^bits pages, the bits
// of /proc/sys/vm (8 where they cannot be read: the kernels' default).
std::uint64_t gapsShift(std::uint64_t pageBytes) {
  std::uint64_t bits = numberIn("/proc/sys/vm/mmap_rnd_compat_bits");
  if (bits == kUnknown) {
    bits = numberIn("/proc/sys/vm/mmap_rnd_bits");
  }
  if (bits > 32) { // unknown too
    bits = 8;
  }
  return (32ULL << 20) + 2048 * pageBytes + (pageBytes << bits);
}

} // namespace

MemoryFacts thisProcessFacts() {
  MemoryFacts facts = [] {
    const DescriptorsForReading room;
    MemoryFacts read = readMemoryFacts("");
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) {
      read.pageBytes = static_cast<std::uint64_t>(page);
    }
    if (layoutIsRandom()) {
      const std::uint64_t page =
          read.pageBytes != kUnknown ? read.pageBytes : kLargePageBytes;
      read.mappedShift = kStackOffsetBytes + page;
      if (read.unmapped != kUnknown) {
        read.gaps.shift = gapsShift(page);
      }
    }
    return read;
  }();
  facts.addressSpaceLimit = softLimit(RLIMIT_AS);
  facts.dataLimit = softLimit(RLIMIT_DATA);
  if (facts.available == kUnknown) {
    facts.physical = physicalMemory();
  }
  // The charges a cgroup keeps on each processor matter only where a
  // cgroup has a limit.
  if (!facts.groups.empty()) {
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    facts.processors =
        processors > 0 ? static_cast<std::uint64_t>(processors) : 1;
  }
  return facts;
}

} // namespace stack_of_strings
