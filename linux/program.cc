#include "program.h"

#include "descriptor_run.h"
#include "memory_probe.h"

#include <malloc.h>

namespace stack_of_strings {

namespace {

// The run on the standard descriptors, measured as Linux tells it.
class LinuxPlatform final : public DescriptorPlatform {
public:
  MemoryFacts memoryFacts() override { return factsOf(thisProcessMemory()); }
};

} // namespace

int runProgram(int argc, char* argv[], Buffering buffering) {
  // The heap grows by what is asked of it and no more: what the budget
  // counts between measuring and reserving is then what is taken, and an
  // allocation that fails leaves room for the std::bad_alloc thrown for it.
  mallopt(M_TOP_PAD, 0);
  LinuxPlatform platform;
  return runOnDescriptors(argc, argv, platform, buffering);
}

} // namespace stack_of_strings
