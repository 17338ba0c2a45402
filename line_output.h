#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string_view>

// The put area of any stream buffer. std::streambuf keeps it protected, but
// a class derived from it may take pointers to those members, and such
// pointers work on every stream buffer; the standard's own inline sputc
// writes there in just this way.
class PutArea : public std::streambuf {
public:
  static char* next(std::streambuf& buf) { return (buf.*&PutArea::pptr)(); }
  // The room left before the buffer must be written out.
  static std::size_t room(std::streambuf& buf) {
    return static_cast<std::size_t>((buf.*&PutArea::epptr)() - next(buf));
  }
  static void advance(std::streambuf& buf, std::size_t n) {
    (buf.*&PutArea::pbump)(static_cast<int>(n));
  }
};

// Where the stack and the dialogue write their lines: straight into the
// stream buffer of an output stream, as inline copies whose size the
// compiler sees for fixed texts, calling the buffer only when it is full.
// The stream's own operators would pay for a sentry and a width check on
// every call. A failed write still shows: the output's buffer remembers it,
// and the sync before the next read reports it.
//
// It holds a reference, as the stream it was made from would: writing
// through a const LineOutput changes the output, not the writer.
class LineOutput {
public:
  explicit LineOutput(std::ostream& out)
      : buf(*out.rdbuf()),
        flushEveryLine((out.flags() & std::ios::unitbuf) != 0) {}

  void emit(std::string_view text) const {
    if (text.size() <= PutArea::room(buf) && text.size() <= INT_MAX) {
      if (!text.empty()) {
        std::memcpy(PutArea::next(buf), text.data(), text.size());
      }
      PutArea::advance(buf, text.size());
      return;
    }
    buf.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  }

  // Lets `compose(char* at)`, which writes at most `most` bytes (64 or
  // fewer) and returns their end, write them where they go, without a copy
  // where the buffer has room.
  template <typename Compose>
  void emitComposed(std::size_t most, Compose compose) const {
    if (most <= PutArea::room(buf)) {
      char* at = PutArea::next(buf);
      PutArea::advance(buf, static_cast<std::size_t>(compose(at) - at));
      return;
    }
    std::array<char, 64> local; // NOLINT(*-member-init): written before read
    emit({local.data(), compose(local.data())});
  }

  // A line end is a newline. The flush that puts it on the screen is left
  // to the input side, just before the program could wait for the user, so
  // bulk runs through pipes don't pay a write per line. A stream that was
  // set to unitbuf gets its flush at every line end.
  void endLine() const {
    buf.sputc('\n');
    if (flushEveryLine) {
      buf.pubsync();
    }
  }

private:
  std::streambuf& buf;
  bool flushEveryLine;
};
