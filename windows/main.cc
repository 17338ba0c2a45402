#include "program.h"

int main(int argc, char* argv[]) {
  return stack_of_strings::runProgram(argc, argv);
}
