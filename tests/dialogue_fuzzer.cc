// Arbitrary bytes as the whole input of the dialogue; the output must be
// exactly what the independent model writes for them.
#include "dialogue.h"
#include "dialogue_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Small enough that every capacity the fuzzer finds costs little to reserve,
// large enough that filling the stack is within its reach.
constexpr std::uint64_t kMemoryBytes = 1 << 16;
// A small buffer puts its edge, and the slow path, under many pieces.
constexpr std::size_t kOutputBufferBytes = 1000;

// Output compared with the model's as it is written, so that no copy of an
// output of megabytes is made for every input.
class CheckedOutput : public Output {
public:
  explicit CheckedOutput(std::string_view expected)
      : Output(kOutputBufferBytes), expected(expected) {}

  bool matched() {
    flush();
    return same && at == expected.size();
  }

protected:
  int deliver(const char* data, std::size_t size) override {
    same = same && size <= expected.size() - at &&
           expected.substr(at, size) == std::string_view(data, size);
    at += size;
    return 0;
  }

private:
  std::string_view expected;
  std::size_t at = 0;
  bool same = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Kept from input to input, so that its storage is not made anew.
  static ModelRun expected;
  modelDialogue(input, kMemoryBytes, expected);
  StringWordSource in(input);
  CheckedOutput out(expected.output);
  const DialogueEnd end = runDialogue(in, out, MemoryBudget(kMemoryBytes));
  const bool outOfMemory = end.readError != 0;
  if (!out.matched() || end.status != expected.status ||
      outOfMemory != expected.outOfMemory) {
    std::fprintf(stderr, "dialogue and model disagree (status %d, model %d)\n",
                 end.status, expected.status);
    std::abort();
  }
  return 0;
}
