#pragma once

// A memory cgroup of its own for one test, below the test's own group, for
// cgroup v1's memory controller or v2; removed afterwards. Where none can
// be made (not root, no memory controller), whyNot() says why.

#include "cgroup_walk.h"
#include "files.h"
#include "launch.h"
#include "proc_text.h"
#include "scratch_file.h"
#include "skips.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace stack_of_strings {

class MemoryCgroup {
public:
  explicit MemoryCgroup(std::uint64_t limitBytes) {
    SystemFiles files;
    const OwnCgroups own = ownCgroups(files);
    if (own.v1.found()) {
      make(own.v1.own, "memory.limit_in_bytes", limitBytes);
      return;
    }
    if (own.v2.found()) {
      make(own.v2.own, "memory.max", limitBytes);
      return;
    }
    reason = "no memory cgroup hierarchy is mounted";
  }
  ~MemoryCgroup() {
    if (!dir.empty()) {
      rmdir(dir.c_str());
    }
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  [[nodiscard]] const std::string& whyNot() const { return reason; }
  [[nodiscard]] std::string procs() const { return dir + "/cgroup.procs"; }
  // The most the group has been charged: v1's max_usage_in_bytes, or v2's
  // memory.peak (which older kernels lack: 0).
  [[nodiscard]] std::uint64_t peakBytes() const {
    for (const char* file : {"/memory.max_usage_in_bytes", "/memory.peak"}) {
      std::ifstream peak(dir + file);
      std::uint64_t bytes = 0;
      if (peak >> bytes) {
        return bytes;
      }
    }
    return 0;
  }
  // The inactive file cache the group holds, in bytes, from its
  // memory.stat: v1's hierarchical count, or v2's.
  [[nodiscard]] std::uint64_t inactiveFileBytes() const {
    SystemFiles files;
    const std::string stat = files.contents(dir + "/memory.stat");
    for (const char* key : {"total_inactive_file", "inactive_file"}) {
      if (const std::uint64_t bytes = proc_text::statValue(stat, key);
          bytes != proc_text::kUnknown) {
        return bytes;
      }
    }
    return 0;
  }

private:
  void make(const std::string& parent, const char* limitFile,
            std::uint64_t limitBytes) {
    const std::string child = parent + "/" + scratchPrefix() + "test-" +
                              std::to_string(getpid()) + "-" +
                              std::to_string(made++);
    if (mkdir(child.c_str(), 0755) != 0) {
      reason =
          "cannot make a cgroup in " + parent + ": " + std::strerror(errno);
      return;
    }
    dir = child;
    std::ofstream limit(dir + "/" + limitFile);
    limit << limitBytes << std::flush;
    if (!limit) {
      reason = std::string("cannot set ") + limitFile + " in " + dir;
    }
  }

  static inline int made = 0; // groups made by this process
  std::string dir;
  std::string reason;
};

// What holds a run's memory down: a memory cgroup of its own, or one of
// the soft limits.
enum class Bound { Cgroup, AddressSpace, Data };

// What a sanitizer or an emulator makes its own of each bound.
inline Subject subjectOf(Bound bound) {
  return bound == Bound::Cgroup ? Subject::Cgroup : Subject::Limits;
}

// Bounds `how` to `bytes` by `bound`: in `group`, made with that limit,
// for Bound::Cgroup. Empty, or why it cannot be bounded so here.
inline std::string boundTo(Launch& how, Bound bound, std::uint64_t bytes,
                           const MemoryCgroup& group) {
  switch (bound) {
  case Bound::Cgroup:
    how.cgroupProcs = group.procs();
    return group.whyNot();
  case Bound::AddressSpace:
    how.limit(Limit::AddressSpace, bytes);
    return {};
  case Bound::Data:
    how.limit(Limit::Data, bytes);
    return {};
  }
  return {};
}

} // namespace stack_of_strings
