#pragma once

// Output and input on the handles of Windows: the Windows side of the
// program. Bytes are read and written as they are: no text mode, no code
// page.

#include "output.h"
#include "word_source.h"

#include <string_view>

#include <windows.h>

namespace stack_of_strings {

// The errno value the core says a failure with, for a Windows error code:
// a reader gone (ERROR_BROKEN_PIPE, ERROR_NO_DATA, or under wine
// ERROR_PIPE_NOT_CONNECTED) is EPIPE, a full disk ENOSPC, ...; EIO for
// what has no closer one.
[[nodiscard]] int errnoOf(DWORD error);

// Output on a handle: a console, a pipe, a file, NUL. Nothing can watch a
// pipe's reader on Windows: a reader who left is noticed at the next
// write, which fails.
class HandleOutput final : public Output {
public:
  explicit HandleOutput(HANDLE handle, Buffering mode = Buffering::Full);
  ~HandleOutput() override { flush(); }

  HandleOutput(const HandleOutput&) = delete;
  HandleOutput& operator=(const HandleOutput&) = delete;
  HandleOutput(HandleOutput&&) = delete;
  HandleOutput& operator=(HandleOutput&&) = delete;

protected:
  int deliver(const char* data, std::size_t size) override;

private:
  HANDLE to;
};

// Writes all of `text` on `handle`; a write that fails ends it unsaid: for
// a last line, about whose failure nothing is left to do.
void writeWhole(HANDLE handle, std::string_view text);

// Input from a handle, tied to the output its user sees, which is flushed
// before every read. A read of no bytes is the end of the input (at a
// console, Ctrl-Z then Enter), and so is a pipe whose writer has closed;
// a directory fails with EISDIR.
class HandleWordSource final : public WordSource {
public:
  HandleWordSource(HANDLE handle, HandleOutput& tiedOutput);

protected:
  Filled fill(char* into, std::size_t room) override;

private:
  HANDLE from;
};

// Whether `in` and `out` are the same file on disk: reading a file while
// appending to it would read the program's own output without end. The
// file's id and its volume's serial number tell; where the serial number
// is 0 (wine's for every volume), where the handles lead, or else what
// the files say of themselves (when each was made, written and changed,
// its size and its links).
[[nodiscard]] bool sameFile(HANDLE in, HANDLE out);

} // namespace stack_of_strings
