#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A second, deliberately naive account of the whole dialogue: the slots as
// a vector, the texts of tests/texts.h, the capacity parsed byte by byte,
// the words read with the standard extraction, and the memory budget
// computed from the rule the README states.
// Whatever the real program writes for some input, this must write too.
struct ModelRun {
  std::string output;
  int status = 0;
  bool outOfMemory = false; // a word outgrew the memory: a read error
};

// Writes the run into `run`, reusing its storage: the fuzzer calls this for
// every input.
void modelDialogue(std::string_view input, std::uint64_t memoryBytes,
                   ModelRun& run);

inline ModelRun modelDialogue(std::string_view input,
                              std::uint64_t memoryBytes) {
  ModelRun run;
  modelDialogue(input, memoryBytes, run);
  return run;
}

// The largest size the README's rule allows in `memoryBytes`.
long long modelLargestCapacity(std::uint64_t memoryBytes);
