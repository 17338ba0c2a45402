#pragma once

#include "memory_budget.h"
#include "output.h"
#include "word_source.h"

// The whole exchange with the user: greeting, capacity, then one turn per
// word until the input ends.
//
// How failures travel, the one way each of them has:
// - A write that fails is kept by the Output (Output::error()) and drops
//   everything after it; the turn loop looks once a turn and stops at the
//   first.
// - A read that fails is WordSource::Got::Failed, with its errno.
// - A word that would outgrow its share of the budget is
//   WordSource::Got::TooLong, and counts as a read that failed for want of
//   memory (ENOMEM), before the word grows.
// - An allocation that fails (std::bad_alloc) is caught here, once, and is
//   the same ENOMEM. Reserving the slots is apart: that refuses the
//   capacity with a line of its own.
// Each ends the run with the line in progress ended. Only main reports,
// in one line on standard error, and the lost output comes first: a failed
// write is named ahead of a failed read.
struct DialogueEnd {
  int status = 0;    // the exit status, when nothing failed
  int readError = 0; // the errno of the read that ended the run, or 0
};

DialogueEnd runDialogue(WordSource& in, Output& out,
                        const MemoryBudget& budget);
