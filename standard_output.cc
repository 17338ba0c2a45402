// Standard output as the program has it: fully buffered, as C's stdio
// buffers output that is not a terminal, since the input side flushes it
// whenever the program may wait for the user.
#include "fd_io.h"

#include <unistd.h>

FdOutput& standardFdOutput() {
  static FdOutput out(STDOUT_FILENO, Buffering::Full);
  return out;
}

Output& standardOutput() {
  return standardFdOutput();
}
