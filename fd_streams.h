#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

// Large enough that bulk runs move their output in few system calls.
constexpr std::size_t kBufferBytes = 64 * 1024UL;

// Stream buffers straight on file descriptors, for two reasons the standard
// ones don't serve: they keep the errno of a failed write and throw the
// errno of a failed read, so the program can say what broke, and the input side
// syncs the output just before it may block, which is exactly when the user
// must see everything (the rule of C's stdio, which flushes line-buffered
// output before a read).

class FdOutBuf : public std::streambuf {
public:
  explicit FdOutBuf(int descriptor);

  // The errno of the first failed write, or 0. After it all output is
  // dropped and every write reports failure.
  [[nodiscard]] int lastError() const { return writeErrno; }

protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

private:
  bool drain();
  bool writeAll(const char* p, std::size_t n);

  int fd;
  int writeErrno = 0;
  std::array<char, kBufferBytes> buffer{};
};

class FdInBuf : public std::streambuf {
public:
  // `output` is synced before every read from `descriptor`; once that
  // fails, the input ends. A read that fails throws std::system_error with
  // its errno: that is not the end of the input.
  FdInBuf(int descriptor, std::streambuf& output);

protected:
  int_type underflow() override;

private:
  int fd;
  std::streambuf& syncFirst;
  std::array<char, kBufferBytes> buffer{};
};
