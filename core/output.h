#pragma once

// Where the dialogue writes: a buffer the output owns, with an inline fast
// path, handed on to whatever the caller chose (a descriptor, a string).

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace stack_of_strings {

// Large enough that bulk runs move their output in few system calls.
constexpr std::size_t kBufferBytes = 64 * 1024UL;

// When the buffer is handed on besides when it is full or flushed, as C's
// stdio names its modes: fully buffered output is the one for bulk runs,
// since the input side flushes it whenever the program may wait for the
// user; line buffering also hands on every line as it ends.
enum class Buffering {
  Full, // only then (_IOFBF)
  Line, // at every line end as well (_IOLBF)
};

// Where everything the program shows goes: a buffer of its own, filled by
// inline copies whose size the compiler sees for fixed texts, and handed on
// only when it is full, when flushed (a WordSource flushes the output tied
// to it before it may wait for input), and in Line mode at line ends.
//
// A failed write is kept, not thrown: from then on everything is dropped
// and error() says why, so the caller checks once a turn, where it can
// stop, instead of after every piece.
class Output {
public:
  // The most bytes a decimal of 64 bits takes, sign included.
  static constexpr std::size_t kNumberBytes = 20;

  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&&) = delete;
  Output& operator=(Output&&) = delete;
  // An output a platform makes is the run's to end.
  virtual ~Output() = default;

  void write(std::string_view text) {
    if (text.size() <= room()) {
      cursor = std::copy_n(text.data(), text.size(), cursor);
      return;
    }
    writeSlow(text);
  }

  void writeNumber(std::int64_t value) {
    // A percentage is the number of every report, and std::to_chars
    // spends more on its general case than a short line takes to copy.
    if (value >= 0 && value <= 100 && 3 <= room()) {
      const auto small = static_cast<unsigned>(value);
      if (small == 100) {
        cursor = std::copy_n("100", 3, cursor);
        return;
      }
      if (small >= 10) {
        *cursor++ = digit(small / 10);
      }
      *cursor++ = digit(small % 10);
      return;
    }
    if (kNumberBytes <= room()) {
      cursor = std::to_chars(cursor, end, value).ptr;
      return;
    }
    writeNumberSlow(value);
  }

  // A line end is a newline. Fully buffered, the flush that puts it on the
  // screen is left to the input side, just before the program could wait
  // for the user, so bulk runs through pipes don't pay a write per line.
  void endLine() {
    write("\n");
    if (buffering == Buffering::Line) {
      flush();
    }
  }

  // Hands on everything written so far; false once a write has failed.
  bool flush();

  // The errno of the first failed write, or 0.
  [[nodiscard]] int error() const { return failure; }

protected:
  explicit Output(std::size_t bytes, Buffering mode = Buffering::Full);

  // Passes `size` bytes on, all of them; 0, or the errno of the failure.
  virtual int deliver(const char* data, std::size_t size) = 0;

  // Output can no longer reach anyone: the same as a write that failed.
  void fail(int error);

private:
  [[nodiscard]] std::size_t room() const {
    return static_cast<std::size_t>(end - cursor);
  }
  static char digit(unsigned value) { return static_cast<char>('0' + value); }
  void writeSlow(std::string_view text);
  void writeNumberSlow(std::int64_t value);

  std::unique_ptr<char[]> buffer;
  std::size_t bufferBytes;
  char* cursor;
  char* end;
  int failure = 0;
  Buffering buffering;
};

// Standard output, fully buffered, shared by everything that writes there
// and flushed when the program exits: C's stdout, which the portable core
// reaches on every platform. The program itself writes through the
// platform's own outputs.
Output& standardOutput();

// What one write of a platform's got out: `bytes` of what it was given,
// or the errno that stopped it (none where it is only to be taken up
// again).
struct Wrote {
  std::size_t bytes = 0;
  int error = 0;
};

// Writes all of `size` bytes on `to` through `writeSome`, a platform's
// write of some of them, taking up each write where the last stopped; 0,
// or the errno of the write that failed. The one loop every platform's
// output and last line go through.
template <class WriteSome, class Handle>
int writeAll(WriteSome writeSome, Handle to, const char* data,
             std::size_t size) {
  while (size > 0) {
    const Wrote wrote = writeSome(to, data, size);
    if (wrote.error != 0) {
      return wrote.error;
    }
    data += wrote.bytes;
    size -= wrote.bytes;
  }
  return 0;
}

// Output kept in a string. The buffer may be as small as one byte, which
// puts its edge wherever a caller wants it; `reserved` bytes of the string
// are made at once, so that writing as much allocates nothing more.
class StringOutput final : public Output {
public:
  explicit StringOutput(std::size_t bytes = kBufferBytes,
                        std::size_t reserved = 0)
      : Output(bytes) {
    written.reserve(reserved);
  }

  // What has been handed on so far, without a flush: what a reader of the
  // output would have seen.
  [[nodiscard]] const std::string& delivered() const { return written; }

  // Everything written so far.
  const std::string& text() {
    flush();
    return written;
  }

  // Everything written since the last take().
  std::string take() {
    flush();
    return std::exchange(written, {});
  }

protected:
  int deliver(const char* data, std::size_t size) override {
    written.append(data, size);
    return 0;
  }

private:
  std::string written;
};

} // namespace stack_of_strings
