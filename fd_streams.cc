#include "fd_streams.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace {

// Whether a call that failed with errno should be tried again. A descriptor
// someone left non-blocking is not broken: this waits in poll() until it is
// ready instead of reporting EAGAIN as a failure.
bool waitToRetry(int fd, short events) {
  if (errno == EINTR) {
    return true;
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK) {
    return false;
  }
  pollfd p{fd, events, 0};
  return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

} // namespace

FdOutBuf::FdOutBuf(int descriptor) : fd(descriptor) {
  setp(buffer.data(), buffer.data() + buffer.size());
}

bool FdOutBuf::writeAll(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, p, n);
    if (written >= 0) {
      p += written;
      n -= static_cast<std::size_t>(written);
      continue;
    }
    if (!waitToRetry(fd, POLLOUT)) {
      writeErrno = errno;
      // No room left to write into: every later write fails at once.
      setp(nullptr, nullptr);
      return false;
    }
  }
  return true;
}

bool FdOutBuf::drain() {
  if (writeErrno != 0) {
    return false;
  }
  if (!writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()))) {
    return false;
  }
  setp(buffer.data(), buffer.data() + buffer.size());
  return true;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type ch) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
  if (n > epptr() - pptr()) {
    if (!drain()) {
      return 0;
    }
    // A piece as large as the buffer gains nothing from a copy.
    if (n >= epptr() - pptr()) {
      return writeAll(s, static_cast<std::size_t>(n)) ? n : 0;
    }
  }
  std::memcpy(pptr(), s, static_cast<std::size_t>(n));
  pbump(static_cast<int>(n));
  return n;
}

int FdOutBuf::sync() {
  return drain() ? 0 : -1;
}

FdInBuf::FdInBuf(int descriptor, std::streambuf& output)
    : fd(descriptor), syncFirst(output) {
  setg(buffer.data(), buffer.data(), buffer.data());
}

FdInBuf::int_type FdInBuf::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  // The read below may block, so this is the last moment to show the user
  // everything written so far. Once nobody can see the output, reading on
  // would only run turns into the void.
  if (syncFirst.pubsync() != 0) {
    return traits_type::eof();
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      setg(buffer.data(), buffer.data(), buffer.data() + got);
      return traits_type::to_int_type(*gptr());
    }
    if (got == 0) {
      return traits_type::eof();
    }
    if (!waitToRetry(fd, POLLIN)) {
      throw std::system_error(errno, std::generic_category(), "read");
    }
  }
}
