#include "program.h"

#include "handle_io.h"
#include "memory_probe.h"
#include "run.h"

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace stack_of_strings {

namespace {

// The run on this process's standard handles.
class WindowsPlatform final : public Platform {
public:
  void sayOnStandardError(std::string_view line) override {
    writeWhole(GetStdHandle(STD_ERROR_HANDLE), line);
  }

  std::unique_ptr<Output> standardOutput(Buffering buffering) override {
    return std::make_unique<HandleOutput>(GetStdHandle(STD_OUTPUT_HANDLE),
                                          buffering);
  }

  Streams standardStreams(Buffering buffering) override {
    auto out = std::make_unique<HandleOutput>(GetStdHandle(STD_OUTPUT_HANDLE),
                                              buffering);
    auto in = std::make_unique<HandleWordSource>(GetStdHandle(STD_INPUT_HANDLE),
                                                 *out);
    return {std::move(out), std::move(in)};
  }

  std::optional<RunEnd> streamsUnfit() override {
    if (sameFile(GetStdHandle(STD_INPUT_HANDLE),
                 GetStdHandle(STD_OUTPUT_HANDLE))) {
      return RunEnd{RunEnd::How::InputIsOutput};
    }
    return std::nullopt;
  }

  MemoryFacts memoryFacts() override { return factsOf(thisProcessMemory()); }

  // A Windows user has no man page: the README comes beside the program.
  [[nodiscard]] HelpNotes helpNotes() const override {
    return {"Ctrl-Z then Enter at a console",
            "README.txt, beside stack-of-strings.exe"};
  }
};

} // namespace

std::string utf8Of(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const auto wide = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr,
                                        0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

int runProgram(int argc, wchar_t* argv[], Buffering buffering) {
  WindowsPlatform platform;
  std::vector<std::string> arguments;
  std::vector<const char*> pointers;
  try {
    for (int i = 0; i < argc; ++i) {
      arguments.push_back(utf8Of(argv[i]));
    }
    for (const std::string& argument : arguments) {
      pointers.push_back(argument.c_str());
    }
  } catch (const std::bad_alloc&) {
    platform.sayOnStandardError("stack-of-strings: memory exhausted\n");
    return 1;
  }
  return runOnPlatform(argc, pointers.data(), platform, buffering);
}

} // namespace stack_of_strings
