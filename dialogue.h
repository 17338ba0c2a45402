#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// The whole exchange with the user: greeting, capacity, then one turn per
// word until the input ends. `memoryBytes` is how much the stack's slots may
// take; a capacity beyond it is refused before anything is reserved.
// Returns the exit status: 0 at the end of input, 1 for a refused capacity.
int runDialogue(std::istream& in, std::ostream& out, std::uint64_t memoryBytes);
