#include "memory_limits.h"

#include <unistd.h>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

} // namespace

std::uint64_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kUnknown;
  }
  return limit.rlim_cur;
}

std::uint64_t pageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : kUnknown;
}

// _SC_PHYS_PAGES is no part of POSIX, but Linux, the BSDs and macOS have
// it.
std::uint64_t physicalMemory() {
#ifdef _SC_PHYS_PAGES
  const long pages = sysconf(_SC_PHYS_PAGES);
  const std::uint64_t page = pageSize();
  if (pages <= 0 || page == kUnknown) {
    return kUnknown;
  }
  return static_cast<std::uint64_t>(pages) * page;
#else
  return kUnknown;
#endif
}

MemoryFacts posixMemoryFacts() {
  MemoryFacts facts;
  facts.bound(softLimit(RLIMIT_AS));
  facts.bound(softLimit(RLIMIT_DATA));
  facts.bound(physicalMemory());
  facts.pageBytes = pageSize();
  return facts;
}

DescriptorsForReading::DescriptorsForReading() {
  if (getrlimit(RLIMIT_NOFILE, &before) != 0 ||
      before.rlim_cur >= before.rlim_max) {
    return;
  }
  const rlimit all{before.rlim_max, before.rlim_max};
  raised = setrlimit(RLIMIT_NOFILE, &all) == 0;
}

DescriptorsForReading::~DescriptorsForReading() {
  if (raised) {
    setrlimit(RLIMIT_NOFILE, &before);
  }
}

} // namespace stack_of_strings
