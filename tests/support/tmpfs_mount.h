#pragma once

// A file system of a test's own, for files on a device of their own.

#include "scratch_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

namespace stack_of_strings {

// A tmpfs of a test's own, mounted on a scratch folder, unmounted and
// removed when the test ends, however it ends: detached, should anything
// still hold it open.
class TmpfsMount {
public:
  TmpfsMount() {
    if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted = true;
  }
  ~TmpfsMount() {
    if (mounted) {
      umount2(dir.path().c_str(), MNT_DETACH);
    }
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  [[nodiscard]] const std::string& whyNot() const { return reason; }
  [[nodiscard]] std::string file(const char* name) const {
    return dir.path() + "/" + name;
  }

private:
  ScratchDir dir{"mount"}; // removed after the unmount
  bool mounted = false;
  std::string reason;
};

} // namespace stack_of_strings
