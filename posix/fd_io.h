#pragma once

// Output and input on file descriptors, and whether the two are one file,
// as every POSIX system has them.

#include "output.h"
#include "run_end.h"
#include "word_source.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace stack_of_strings {

// Output on a file descriptor. Writes that would block on a descriptor
// someone left non-blocking are waited for in poll(), not reported.
class FdOutput final : public Output {
public:
  explicit FdOutput(int descriptor, Buffering mode = Buffering::Full);
  ~FdOutput() override { flush(); }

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

// Writes all of `text` on `fd` as an FdOutput does, waiting where the
// descriptor was left non-blocking, as long as a dead output would let it;
// a write that fails ends it unsaid: for a last line, about whose failure
// nothing is left to do.
void writeWhole(int fd, std::string_view text);

// What fstat() says of a descriptor: the errno it failed with, or 0 and
// the file.
struct FileOf {
  int error = 0;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
[[nodiscard]] FileOf fileOf(int fd);

// Why a dialogue may not read `in` and write `out`, or nothing: the two
// are one regular file, which it would read its own output back from
// without end, or one could not be told apart from the other (a read
// error, or a write error, of the errno fstat() failed with). A closed
// descriptor is left for its read or write to say so.
[[nodiscard]] std::optional<RunEnd> inputAgainstOutput(const FileOf& in,
                                                       const FileOf& out);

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
