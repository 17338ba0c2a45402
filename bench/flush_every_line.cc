// The benchmark's comparison: the program as the plainest reading of the
// dialogue would have it, its standard output line buffered, so that it is
// written at every line end as well as before every read. Linked in place
// of standard_output.cc.
#include "fd_io.h"

#include <unistd.h>

FdOutput& standardFdOutput() {
  static FdOutput out(STDOUT_FILENO, Buffering::Line);
  return out;
}

Output& standardOutput() {
  return standardFdOutput();
}
