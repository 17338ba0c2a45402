#pragma once

// The whole program on standard input and standard output: --help and
// --version, or the dialogue, then one line on standard error for whatever
// failed. Returns the exit status.
int runProgram(int argc, char* argv[]);
