#include "machine.h"

#include "cgroup_walk.h"
#include "files.h"
#include "memory_rule.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/sysinfo.h>
#include <tuple>
#include <unistd.h>

namespace stack_of_strings {

long long namedLargest(const std::string& out) {
  const std::string start = kStart + refusalStart(kTooLarge);
  if (out.compare(0, start.size(), start) != 0 || !out.ends_with(".\n")) {
    ADD_FAILURE() << "no refusal naming the largest size: " << out;
    return -1;
  }
  return std::stoll(out.substr(start.size()));
}

std::uint64_t freeMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

std::uint64_t pageBytes() {
  return static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
}

std::uint64_t physicalMemory() {
  return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * pageBytes();
}

long long namedFor(std::uint64_t memoryBytes) {
  return largestMaxSizeFor(memoryBytes, pageBytes());
}

std::uint64_t mappedShift() {
  std::ifstream file("/proc/sys/kernel/randomize_va_space");
  int random = 0;
  file >> random;
  return random != 0 ? 8192 + pageBytes() : 0;
}

long long mappedShiftSlots() {
  return static_cast<long long>(mappedShift() / slotBytes()) + 2;
}

namespace {

// The first number in a file; UINT64_MAX where there is none ("max").
std::uint64_t numberInFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  return file >> value ? value : UINT64_MAX;
}

} // namespace

CgroupRoom ownCgroupRoom() {
  CgroupRoom least;
  SystemFiles files;
  const OwnCgroups own = ownCgroups(files);
  for (const auto& [dir, limitFile, usageFile] :
       {std::tuple{own.v2.own, "memory.max", "memory.current"},
        std::tuple{own.v1.own, "memory.limit_in_bytes",
                   "memory.usage_in_bytes"}}) {
    // Up from the own group, as long as there are groups' files.
    for (std::filesystem::path at = dir;
         !dir.empty() && std::filesystem::exists(at / limitFile);
         at = at.parent_path()) {
      const std::uint64_t limit = numberInFile(at / limitFile);
      const std::uint64_t usage = numberInFile(at / usageFile);
      least.limit = std::min(least.limit, limit);
      if (limit != UINT64_MAX && usage != UINT64_MAX) {
        least.room = std::min(least.room, limit > usage ? limit - usage : 0);
      }
    }
  }
  return least;
}

std::uint64_t chargeBatches() {
  return static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_CONF)) *
         chargeBatchOf(pageBytes());
}

std::string filling(long long maxSize, const std::string& line,
                    long long words) {
  std::string input = std::to_string(maxSize) + "\n";
  input.reserve(input.size() + static_cast<std::size_t>(words) * line.size());
  for (long long i = 0; i < words; ++i) {
    input += line;
  }
  return input;
}

} // namespace stack_of_strings
