#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// Output on the hot path goes straight into the stream's buffer: the
// stream's own operators pay for a sentry and a width check on every call.
// A failed write still shows: the output's buffer remembers it, and the
// flush before the next read reports it on the stream.
inline void emit(std::ostream& out, std::string_view text) {
  out.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// A line end is a newline. The flush that puts it on the screen is done by
// the input side just before the program could wait for the user, so bulk
// runs through pipes don't pay a write per line. The comparison build flushes
// at every line end instead.
inline void endLine(std::ostream& out) {
  out.rdbuf()->sputc('\n');
#ifdef STACK_OF_STRINGS_FLUSH_EVERY_LINE
  out.flush();
#endif
}

// A last-in-first-out stack of strings with a capacity fixed at creation.
// It speaks for itself on the stream it is given: refused operations, the
// push that fills it and its report are messages there, never exceptions or
// error codes.
//
// The capacity must be 0 or more; the caller checks it, since reserving the
// slots is the only thing that can fail (std::bad_alloc).
class StackArray {
public:
  StackArray(std::int32_t _maxSize, std::ostream& output);

  void push(std::string s);
  // The former top, or the empty string (with a message) when empty.
  std::string pop();
  bool isEmpty() const;
  std::int32_t getSize() const;
  void printStack() const;

private:
  std::int32_t maxSize;
  std::unique_ptr<std::string[]> pstack;
  std::int32_t currentSize = 0;
  std::ostream& out;

  // The report's entries as printStack writes them, top first, kept by push
  // and pop at the end of `shown` while they fit in it. A report is then a
  // single write however many strings are held; copying entry by entry is
  // what bulk runs would otherwise spend their time on. Text that outgrows
  // it is written entry by entry, until the stack is next empty.
  static constexpr std::size_t kShownBytes = 1024 * 1024UL;
  // Kept free in front of the entries for the report's header.
  static constexpr std::size_t kHeaderRoom = 64;
  std::unique_ptr<char[]> shown;
  std::size_t shownFrom = kShownBytes;
  bool shownKept = true;
};
