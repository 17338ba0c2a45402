#pragma once

// The whole program on standard input and standard output: the dialogue,
// then one line on standard error for whatever failed. Returns the exit
// status.
int runProgram();
