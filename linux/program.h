#pragma once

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

// The budget of a run of which `facts` are said before it makes its
// buffers for standard input and output: what those leave.
[[nodiscard]] MemoryBudget runBudget(const MemoryFacts& facts);

} // namespace stack_of_strings
