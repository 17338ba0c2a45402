#pragma once

// Output and input on file descriptors: the POSIX side of the program.

#include "output.h"
#include "word_source.h"

// Output on a file descriptor. Writes that would block on a descriptor
// someone left non-blocking are waited for in poll(), not reported.
class FdOutput final : public Output {
public:
  explicit FdOutput(int descriptor);
  ~FdOutput() { flush(); }

  [[nodiscard]] int descriptor() const { return fd; }

  // Nobody reads the output any more (a pipe or socket whose reader has
  // gone): ends the run as a write would, by SIGPIPE where it is not
  // ignored, or else as a write that failed with EPIPE.
  void readerGone();

protected:
  int deliver(const char* data, std::size_t size) override;

private:
  int fd;
};

// Standard output, shared by everything that writes there and flushed when
// the program exits.
FdOutput& standardOutput();

// Input from a file descriptor. The output is flushed before every read,
// which is when the program may wait for the user; while it waits, an
// output that is a pipe or a socket is watched too, so that a reader who
// leaves ends the run at once, even while the input stays open.
class FdWordSource final : public WordSource {
public:
  FdWordSource(int descriptor, FdOutput& output);

protected:
  Filled fill(char* into, std::size_t room) override;

private:
  bool waitForInput();

  int fd;
  FdOutput& shown;
  bool watchOutput;
};
