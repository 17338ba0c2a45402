// The program where POSIX is all there is to go on: a BSD, macOS, or any
// system of its kind, and Linux built so (-DSTACK_OF_STRINGS_PLATFORM=posix).
#include "descriptor_run.h"
#include "memory_limits.h"

namespace {

// The run on the standard descriptors, measured by what POSIX gives.
class PosixPlatform final : public stack_of_strings::DescriptorPlatform {
public:
  stack_of_strings::MemoryFacts memoryFacts() override {
    return stack_of_strings::posixMemoryFacts();
  }
};

} // namespace

int main(int argc, char* argv[]) {
  PosixPlatform platform;
  return stack_of_strings::runOnDescriptors(argc, argv, platform,
                                            stack_of_strings::Buffering::Full);
}
