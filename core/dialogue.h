#pragma once

// The dialogue with the user: the size asked for, then a turn a word.

#include "memory_budget.h"
#include "output.h"
#include "run_end.h"
#include "word_source.h"

namespace stack_of_strings {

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
