#include "program.h"

#include "dialogue.h"
#include "handle_io.h"
#include "memory_probe.h"
#include "run.h"

#include <windows.h>

namespace stack_of_strings {

namespace {

// The run on this process's standard handles.
class WindowsPlatform final : public Platform {
public:
  void sayOnStandardError(std::string_view line) override {
    writeWhole(GetStdHandle(STD_ERROR_HANDLE), line);
  }

  RunEnd show(std::string_view text, Buffering buffering) override {
    HandleOutput out(GetStdHandle(STD_OUTPUT_HANDLE), buffering);
    out.write(text);
    if (!out.flush()) {
      return {RunEnd::How::OutputFailed, out.error()};
    }
    return {RunEnd::How::InputEnded};
  }

  std::optional<RunEnd> streamsUnfit() override {
    if (sameFile(GetStdHandle(STD_INPUT_HANDLE),
                 GetStdHandle(STD_OUTPUT_HANDLE))) {
      return RunEnd{RunEnd::How::InputIsOutput};
    }
    return std::nullopt;
  }

  MemoryFacts memoryFacts() override { return factsOf(thisProcessMemory()); }

  RunEnd converse(const MemoryBudget& budget, Buffering buffering) override {
    HandleOutput out(GetStdHandle(STD_OUTPUT_HANDLE), buffering);
    HandleWordSource in(GetStdHandle(STD_INPUT_HANDLE), out);
    return runDialogue(in, out, budget);
  }
};

} // namespace

int runProgram(int argc, char* argv[], Buffering buffering) {
  WindowsPlatform platform;
  return stack_of_strings::runProgram(argc, argv, platform, buffering);
}

} // namespace stack_of_strings
