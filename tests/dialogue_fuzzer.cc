// Arbitrary bytes as the whole input of the dialogue; the output must be
// exactly what the independent model writes for them.
#include "dialogue.h"
#include "dialogue_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

// Small enough that every capacity the fuzzer finds costs little to reserve,
// large enough that filling the stack is within its reach.
constexpr std::uint64_t kMemoryBytes = 1 << 16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  std::ostringstream out;
  int status = 1;
  bool outOfMemory = false;
  try {
    status = runDialogue(in, out, kMemoryBytes);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  const ModelRun expected = modelDialogue(input, kMemoryBytes);
  if (out.str() != expected.output || status != expected.status ||
      outOfMemory != expected.outOfMemory) {
    std::fprintf(stderr, "dialogue and model disagree (status %d, model %d)\n",
                 status, expected.status);
    std::abort();
  }
  return 0;
}
