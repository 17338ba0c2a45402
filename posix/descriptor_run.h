#pragma once

// The run on this process's descriptors 0, 1 and 2, the same on every
// POSIX system: what a system adds is how it measures memory.

#include "output.h"
#include "run.h"

#include <memory>
#include <optional>
#include <string_view>

namespace stack_of_strings {

// A platform on the standard descriptors; what it measures of memory is
// its system's.
class DescriptorPlatform : public Platform {
public:
  void sayOnStandardError(std::string_view line) override;
  std::unique_ptr<Output> standardOutput(Buffering buffering) override;
  Streams standardStreams(Buffering buffering) override;
  std::optional<RunEnd> streamsUnfit() override;
  [[nodiscard]] HelpNotes helpNotes() const override;

protected:
  DescriptorPlatform() = default;
  DescriptorPlatform(const DescriptorPlatform&) = default;
  DescriptorPlatform& operator=(const DescriptorPlatform&) = default;
  ~DescriptorPlatform() = default;
};

// The run the arguments ask for, on `platform`, once the process is set up
// as every POSIX run is: a write past a file-size limit is then the write
// error EFBIG, as on a full disk, instead of a kill with a core dump.
// Returns the exit status.
int runOnDescriptors(int argc, char* argv[], DescriptorPlatform& platform,
                     Buffering buffering);

} // namespace stack_of_strings
