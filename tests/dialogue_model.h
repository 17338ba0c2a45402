#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A second, deliberately naive account of the whole dialogue: a vector with a
// capacity limit and the dialogue's texts, parsing the input byte by byte.
// Whatever the real program writes for some input, this must write too.
struct ModelRun {
  std::string output;
  int status = 0;
};

ModelRun modelDialogue(std::string_view input, std::uint64_t memoryBytes);
