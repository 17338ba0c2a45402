#pragma once

// The whole program on Linux: its arguments, its budget, its dialogue.

#include "memory_budget.h"
#include "output.h"

#include <string>
#include <string_view>

namespace stack_of_strings {

// The whole program on standard input and standard output: --help and
// --version, or the dialogue, then one line on standard error for whatever
// failed. Standard output is buffered as `buffering` says. Returns the exit
// status.
int runProgram(int argc, char* argv[], Buffering buffering = Buffering::Full);

// The budget of a run whose `facts` were measured before it made its
// buffers for standard input and output: what is left once they are.
[[nodiscard]] MemoryBudget runBudget(const MemoryFacts& facts);

} // namespace stack_of_strings
