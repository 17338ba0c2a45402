#pragma once

// A second, naive account of the dialogue, which every test of whole
// transcripts and the fuzzer check the program against.

#include "dialogue.h"
#include "memory_rule.h"

#include <ostream>
#include <string>
#include <string_view>

namespace stack_of_strings {

// A finished dialogue, the program's or the model's: everything it wrote
// and how it ended.
struct Transcript {
  std::string output;
  RunEnd end{RunEnd::How::InputEnded};
};

// The budget the fuzzer runs with, and the largest size it names: small
// enough that every capacity the fuzzer finds costs little to reserve,
// large enough that filling the stack is within its reach.
constexpr long long kFuzzLargest = 2048;
inline const std::uint64_t kFuzzMemoryBytes =
    kStackOwnBytes + std::uint64_t{kFuzzLargest} * slotBytes();

constexpr long long kAnyMaxSize = 2147483647;
constexpr long kNoWordTooLong = -1;

// A second, deliberately naive account of the whole dialogue: the slots as
// a vector, the texts of tests/support/texts.h, the capacity parsed byte by
// byte, the words read with the standard extraction. It knows only what a user
// sees: the sizes that fit (`largestMaxSize`, which the refusal names),
// and, where a test has worked it out from the README's rule, the word
// (counted from 0, after the size) that is refused for want of memory.
// Whatever the real program writes for some input, this must write too.
//
// Writes the run into `run`, reusing its storage: the fuzzer calls this
// for every input.
void modelDialogue(std::string_view input, long long largestMaxSize,
                   long tooLongAtWord, Transcript& run);

inline Transcript modelDialogue(std::string_view input,
                                long long largestMaxSize = kAnyMaxSize,
                                long tooLongAtWord = kNoWordTooLong) {
  Transcript run;
  modelDialogue(input, largestMaxSize, tooLongAtWord, run);
  return run;
}

// So that a failed comparison names how each run ended.
inline void PrintTo(const RunEnd& end, std::ostream* os) {
  *os << "{how " << static_cast<int>(end.how) << ", errno " << end.error << "}";
}

inline bool operator==(const Transcript& a, const Transcript& b) {
  return a.output == b.output && a.end == b.end;
}

inline void PrintTo(const Transcript& run, std::ostream* os) {
  *os << "output \"" << run.output << "\", ended ";
  PrintTo(run.end, os);
}

} // namespace stack_of_strings
