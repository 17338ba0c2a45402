#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// The whole exchange with the user: greeting, capacity, then one turn per
// word until the input ends. Returns the exit status: 0 at the end of input,
// 1 for a refused capacity.
//
// `memoryBytes` is the run's budget for the stack's slots and text: a
// capacity whose slots do not fit in it is refused before anything is
// reserved, and a word that would outgrow what is left throws std::bad_alloc
// before it grows. That, an allocation that fails, and a read that fails
// (the stream buffer of `in` throws) end the dialogue by exception, once the
// line in progress is ended.
int runDialogue(std::istream& in, std::ostream& out, std::uint64_t memoryBytes);
