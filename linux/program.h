#pragma once

#include "output.h"

// The whole program on standard input and standard output: --help and
// --version, or the dialogue, then one line on standard error for whatever
// failed. Standard output is buffered as `buffering` says. Returns the exit
// status.
int runProgram(int argc, char* argv[], Buffering buffering = Buffering::Full);
