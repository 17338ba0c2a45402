#include "program.h"

// The arguments as Windows holds them, in UTF-16: the C library's narrow
// ones pass through the code page, which has no byte for most of what can
// be typed.
int wmain(int argc, wchar_t* argv[]) {
  return stack_of_strings::runProgram(argc, argv);
}
