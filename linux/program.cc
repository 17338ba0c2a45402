#include "program.h"

#include "fd_io.h"
#include "memory_probe.h"
#include "run.h"

#include <csignal>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace stack_of_strings {

namespace {

// The run on this process's descriptors 0, 1 and 2.
class LinuxPlatform final : public Platform {
public:
  void sayOnStandardError(std::string_view line) override {
    writeWhole(STDERR_FILENO, line);
  }

  std::unique_ptr<Output> standardOutput(Buffering buffering) override {
    return std::make_unique<FdOutput>(STDOUT_FILENO, buffering);
  }

  Streams standardStreams(Buffering buffering) override {
    auto out = std::make_unique<FdOutput>(STDOUT_FILENO, buffering);
    auto in = std::make_unique<FdWordSource>(STDIN_FILENO, *out);
    return {std::move(out), std::move(in)};
  }

  std::optional<RunEnd> streamsUnfit() override {
    return inputAgainstOutput(fileOf(STDIN_FILENO), fileOf(STDOUT_FILENO));
  }

  MemoryFacts memoryFacts() override { return thisProcessFacts(); }
};

} // namespace

int runProgram(int argc, char* argv[], Buffering buffering) {
  // The heap grows by what is asked of it and no more: what the budget
  // counts between measuring and reserving is then what is taken, and an
  // allocation that fails leaves room for the std::bad_alloc thrown for it.
  mallopt(M_TOP_PAD, 0);
  // A write past a file-size limit is then the write error EFBIG, as on a
  // full disk, instead of a kill with a core dump.
  std::signal(SIGXFSZ, SIG_IGN);
  LinuxPlatform platform;
  return stack_of_strings::runProgram(argc, argv, platform, buffering);
}

} // namespace stack_of_strings
