#include "descriptor_run.h"

#include "fd_io.h"

#include <csignal>
#include <unistd.h>
#include <utility>

namespace stack_of_strings {

void DescriptorPlatform::sayOnStandardError(std::string_view line) {
  writeWhole(STDERR_FILENO, line);
}

std::unique_ptr<Output>
DescriptorPlatform::standardOutput(Buffering buffering) {
  return std::make_unique<FdOutput>(STDOUT_FILENO, buffering);
}

Platform::Streams DescriptorPlatform::standardStreams(Buffering buffering) {
  auto out = std::make_unique<FdOutput>(STDOUT_FILENO, buffering);
  auto in = std::make_unique<FdWordSource>(STDIN_FILENO, *out);
  return {std::move(out), std::move(in)};
}

std::optional<RunEnd> DescriptorPlatform::streamsUnfit() {
  return inputAgainstOutput(fileOf(STDIN_FILENO), fileOf(STDOUT_FILENO));
}

HelpNotes DescriptorPlatform::helpNotes() const {
  return {"Ctrl-D at a terminal", "man stack-of-strings"};
}

int runOnDescriptors(int argc, char* argv[], DescriptorPlatform& platform,
                     Buffering buffering) {
  std::signal(SIGXFSZ, SIG_IGN);
  return runOnPlatform(argc, argv, platform, buffering);
}

} // namespace stack_of_strings
