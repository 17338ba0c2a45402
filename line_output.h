#pragma once

#include <ios>
#include <ostream>
#include <string_view>

// Output on the hot path goes straight into the stream's buffer: the
// stream's own operators pay for a sentry and a width check on every call.
// A failed write still shows: the output's buffer remembers it, and the
// sync before the next read reports it.
inline void emit(std::ostream& out, std::string_view text) {
  out.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// A line end is a newline. The flush that puts it on the screen is left to
// the input side, just before the program could wait for the user, so bulk
// runs through pipes don't pay a write per line. A stream set to unitbuf
// gets its flush at every line end.
inline void endLine(std::ostream& out) {
  out.rdbuf()->sputc('\n');
  if ((out.flags() & std::ios::unitbuf) != 0) {
    out.flush();
  }
}
