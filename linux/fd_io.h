#pragma once

// Output and input on file descriptors: the POSIX side of the program.

#include "output.h"
#include "word_source.h"

#include <string_view>

namespace stack_of_strings {

// Output on a file descriptor. Writes that would block on a descriptor
// someone left non-blocking are waited for in poll(), not reported.
class FdOutput final : public Output {
public:
  explicit FdOutput(int descriptor, Buffering mode = Buffering::Full);
  ~FdOutput() { flush(); }

  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  FdOutput(FdOutput&&) = delete;
  FdOutput& operator=(FdOutput&&) = delete;

  [[nodiscard]] int descriptor() const { return fd; }

protected:
  int deliver(const char* data, std::size_t size) override;

private:
  friend class FdWordSource;

  // Nobody reads the output any more (a pipe or socket whose reader has
  // gone): ends the run as a write would, by SIGPIPE where it is not
  // ignored, or else as a write that failed with EPIPE.
  void readerGone();

  int fd;
};

// Writes all of `text` on `fd`, taking up a write that a signal cuts short
// or interrupts; a write that fails ends it unsaid: for a last line, about
// whose failure nothing is left to do.
void writeWhole(int fd, std::string_view text);

// Input from a file descriptor, tied to the output its user sees: that
// output is flushed before every wait for input and, where it is a pipe or
// a socket, watched during it, so that a reader who leaves ends the run at
// once, even while the input stays open. Input that can never be read (open
// for writing only, a listening socket) is read at once, and fails.
class FdWordSource final : public WordSource {
public:
  FdWordSource(int descriptor, FdOutput& tiedOutput);

protected:
  Filled fill(char* into, std::size_t room) override;

private:
  bool waitForInput();

  int fd;
  FdOutput& tiedFd;
  bool watchTied;
};

} // namespace stack_of_strings
