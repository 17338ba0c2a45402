#include "output.h"

#include "raw_bytes.h"

#include <cerrno>
#include <cstdio>

namespace stack_of_strings {

Output::Output(std::size_t bytes, Buffering mode)
    : buffer(rawBytes(bytes)), bufferBytes(bytes), cursor(buffer.get()),
      end(buffer.get() + bytes), buffering(mode) {}

void Output::fail(int error) {
  if (failure == 0) {
    failure = error;
  }
  // No room left: every later write takes the slow path, which drops it.
  cursor = buffer.get();
  end = buffer.get();
}

bool Output::flush() {
  if (failure != 0) {
    return false;
  }
  const auto held = static_cast<std::size_t>(cursor - buffer.get());
  cursor = buffer.get();
  if (held == 0) {
    return true;
  }
  if (const int error = deliver(buffer.get(), held); error != 0) {
    fail(error);
    return false;
  }
  return true;
}

void Output::writeSlow(std::string_view text) {
  // The room left is filled first, so that what is handed on is whole
  // buffers, as few of them as the bytes need.
  const std::size_t part = room();
  cursor = std::copy_n(text.data(), part, cursor);
  text.remove_prefix(part);
  if (!flush()) {
    return;
  }
  // The rest of a piece as large as the buffer gains nothing from a copy.
  if (text.size() >= bufferBytes) {
    if (const int error = deliver(text.data(), text.size()); error != 0) {
      fail(error);
    }
    return;
  }
  cursor = std::copy_n(text.data(), text.size(), cursor);
}

namespace {

// C's standard output, which every platform's C++ library has: the
// documented StackArray(maxSize) writes there, in whatever mode the C
// library opened it (text mode on Windows, where a line ends in \r\n).
// Flushed when the program exits.
class StdioOutput final : public Output {
public:
  StdioOutput() : Output(kBufferBytes) {}
  ~StdioOutput() override {
    flush();
    std::fflush(stdout);
  }
  StdioOutput(const StdioOutput&) = delete;
  StdioOutput& operator=(const StdioOutput&) = delete;
  StdioOutput(StdioOutput&&) = delete;
  StdioOutput& operator=(StdioOutput&&) = delete;

protected:
  int deliver(const char* data, std::size_t size) override {
    errno = 0;
    if (std::fwrite(data, 1, size, stdout) == size) {
      return 0;
    }
    return errno != 0 ? errno : EIO;
  }
};

} // namespace

Output& standardOutput() {
  static StdioOutput out;
  return out;
}

void Output::writeNumberSlow(std::int64_t value) {
  char digits[kNumberBytes];
  write({digits, std::to_chars(digits, digits + kNumberBytes, value).ptr});
}

} // namespace stack_of_strings
