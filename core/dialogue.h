#pragma once

#include "memory_budget.h"
#include "output.h"
#include "word_source.h"

namespace stack_of_strings {

// How a run ended, said once: the exit status and the line on standard
// error follow from this alone.
struct RunEnd {
  enum class How {
    InputEnded,     // the one success
    MaxSizeRefused, // said on the output, with the sizes that fit
    InputIsOutput,  // standard input is the file standard output writes
    ReadFailed,     // `error` is the read's errno
    WordTooLong,    // a word would outgrow its share: `error` is ENOMEM
    OutOfMemory,    // an allocation failed
    OutputFailed,   // `error` is the write's errno
  };

  How how;
  int error = 0;

  bool operator==(const RunEnd&) const = default;
};

// The whole exchange with the user: greeting, capacity, then one turn per
// word until the input ends. `in` must be tied to `out`, so that every
// prompt is shown before the dialogue waits for its answer.
//
// How failures travel, the one way each of them has:
// - A write that fails is kept by the Output (Output::error()) and drops
//   everything after it; the turns stop at the first, and a lost output is
//   how the run ended, whatever else went wrong after it.
// - A read that fails is WordRead::Failed or NumberRead::Failed.
// - A word that would outgrow its share of the budget is
//   WordRead::TooLong, before the word grows: read as far as it could be.
// - An allocation that fails (std::bad_alloc) while the slots are reserved
//   refuses the capacity; during the turns it is out of memory, but for a
//   block of the report's entries, which the report does without.
// Each ends the run with the line in progress ended.
RunEnd runDialogue(WordSource& in, Output& out, const MemoryBudget& budget);

} // namespace stack_of_strings
