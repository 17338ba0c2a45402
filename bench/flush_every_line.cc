// The benchmark's comparison: the program as the plainest reading of the
// dialogue would have it, its standard output line buffered, so that it is
// written at every line end as well as before every read.
#include "program.h"

int main(int argc, char* argv[]) {
  return stack_of_strings::runProgram(argc, argv,
                                      stack_of_strings::Buffering::Line);
}
