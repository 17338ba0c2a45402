// Arbitrary bytes as the whole input of the dialogue; the output must be
// exactly what the independent model writes for them.
#include "dialogue.h"
#include "dialogue_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Small enough that every capacity the fuzzer finds costs little to reserve,
// large enough that filling the stack is within its reach.
constexpr std::uint64_t kMemoryBytes = 1 << 16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  StringWordSource in(input);
  StringOutput out;
  const DialogueEnd end = runDialogue(in, out, MemoryBudget(kMemoryBytes));
  const ModelRun expected = modelDialogue(input, kMemoryBytes);
  const bool outOfMemory = end.readError != 0;
  if (out.text() != expected.output || end.status != expected.status ||
      outOfMemory != expected.outOfMemory) {
    std::fprintf(stderr, "dialogue and model disagree (status %d, model %d)\n",
                 end.status, expected.status);
    std::abort();
  }
  return 0;
}
