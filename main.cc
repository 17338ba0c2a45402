/*
 * Hands the whole run to runProgram and exits with its status.
 */
#include "program.h"

int main() {
  return runProgram();
}
