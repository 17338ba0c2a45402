// The benchmark's comparison: the program as the plainest reading of the
// dialogue would have it, with a flush at every line end as well as before
// every read.
#include "fd_io.h"
#include "program.h"

int main(int argc, char* argv[]) {
  standardOutput().setFlushEveryLine(true);
  return runProgram(argc, argv);
}
