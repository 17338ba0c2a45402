#pragma once

// The whole program on Windows, on its standard handles.

#include "output.h"

namespace stack_of_strings {

// --help and --version, or the dialogue, then one line on standard error
// for whatever failed. Standard output is buffered as `buffering` says.
// Returns the exit status.
int runProgram(int argc, char* argv[], Buffering buffering = Buffering::Full);

} // namespace stack_of_strings
