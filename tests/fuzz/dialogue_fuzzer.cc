// Arbitrary bytes as the whole input of the dialogue; the output must be
// exactly what the independent model writes for them.
#include "dialogue.h"
#include "dialogue_model.h"
#include "fakes.h"
#include "texts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace stack_of_strings {
namespace {

// A small buffer puts its edge, and the slow path, under many pieces.
constexpr std::size_t kOutputBufferBytes = 1000;

// Output compared with the model's as it is written, so that no copy of an
// output of megabytes is made for every input.
class CheckedOutput : public Output {
public:
  explicit CheckedOutput(std::string_view expected)
      : Output(kOutputBufferBytes), expected(expected) {}

  // The whole of the model's output, and the program ended as it did.
  bool matched(const RunEnd& end, const RunEnd& modelEnd) {
    flush();
    return same == at && at == expected.size() && end == modelEnd;
  }

  // The program ran out of memory for a word the model took: up to that
  // word's prompt, everything is the model's, and the line is ended there.
  bool stoppedForMemory(const RunEnd& end) {
    flush();
    const std::size_t prompted = at - 1;
    return end == RunEnd{RunEnd::How::WordTooLong, ENOMEM} && at > 0 &&
           last == '\n' && same >= prompted && expected.size() > at &&
           expected.substr(0, prompted).ends_with(kPrompt);
  }

protected:
  int deliver(const char* data, std::size_t size) override {
    const std::string_view piece(data, size);
    if (same == at) {
      const std::string_view theirs = expected.substr(at, size);
      std::size_t i = 0;
      while (i < theirs.size() && theirs[i] == piece[i]) {
        ++i;
      }
      same += i;
    }
    at += size;
    last = piece.back();
    return 0;
  }

private:
  std::string_view expected;
  std::size_t at = 0;   // bytes written
  std::size_t same = 0; // bytes, from the first, that match the model's
  char last = 0;
};

// Aborts where the dialogue does not write what the model writes for
// `input`.
void checkAgainstModel(const std::string& input) {
  // Kept from input to input, so that its storage is not made anew. The
  // model's text never runs out: where the program's does, by the rule its
  // own cases check, the transcript must agree up to that word.
  static Transcript expected;
  modelDialogue(input, kFuzzLargest, kNoWordTooLong, expected);
  CheckedOutput out(expected.output);
  PieceInput in(input, &out);
  const RunEnd end = runDialogue(in, out, MemoryBudget(kFuzzMemoryBytes));
  if (!out.matched(end, expected.end) && !out.stoppedForMemory(end)) {
    std::fprintf(stderr, "dialogue and model disagree (how %d, model %d)\n",
                 static_cast<int>(end.how), static_cast<int>(expected.end.how));
    std::abort();
  }
}

} // namespace
} // namespace stack_of_strings

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  stack_of_strings::checkAgainstModel(
      std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
