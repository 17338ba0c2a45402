#include "fd_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stack_of_strings {

namespace {

// One write on `fd`: nothing got out where a signal interrupted it, or
// where the descriptor was left non-blocking and is full, once poll() says
// it has room; either is taken up again.
Wrote writeSome(int fd, const char* data, std::size_t size) {
  const ssize_t written = ::write(fd, data, size);
  if (written >= 0) {
    return {static_cast<std::size_t>(written)};
  }
  if (errno == EINTR) {
    return {};
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK) {
    return {0, errno};
  }
  pollfd ready{fd, POLLOUT, 0};
  if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
    return {0, errno};
  }
  return {};
}

} // namespace

FdOutput::FdOutput(int descriptor, Buffering mode)
    : Output(kBufferBytes, mode), fd(descriptor) {}

int FdOutput::deliver(const char* data, std::size_t size) {
  return writeAll(writeSome, fd, data, size);
}

void writeWhole(int fd, std::string_view text) {
  static_cast<void>(writeAll(writeSome, fd, text.data(), text.size()));
}

void FdOutput::readerGone() {
  // What the kernel does to a process that writes to a pipe nobody reads.
  raise(SIGPIPE);
  fail(EPIPE);
}

FileOf fileOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return {errno};
  }
  return {0, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<RunEnd> inputAgainstOutput(const FileOf& in, const FileOf& out) {
  if (in.error != 0) {
    if (in.error == EBADF) {
      return std::nullopt;
    }
    return RunEnd{RunEnd::How::ReadFailed, in.error};
  }
  if (!in.regular) {
    return std::nullopt;
  }
  if (out.error != 0) {
    if (out.error == EBADF) {
      return std::nullopt;
    }
    return RunEnd{RunEnd::How::OutputFailed, out.error};
  }
  if (in.device == out.device && in.inode == out.inode) {
    return RunEnd{RunEnd::How::InputIsOutput};
  }
  return std::nullopt;
}

namespace {

bool isPipeOrSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A descriptor open for writing only, or a socket that listens for
// connections, never becomes readable: a wait for it would never end, and
// a read says at once why it fails.
bool mayBecomeReadable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
    return false;
  }
  int listening = 0;
  socklen_t size = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
         listening == 0;
}

} // namespace

FdWordSource::FdWordSource(int descriptor, FdOutput& tiedOutput)
    : WordSource(kInputBytes, &tiedOutput), fd(descriptor), tiedFd(tiedOutput),
      watchTied(isPipeOrSocket(tiedOutput.descriptor()) &&
                mayBecomeReadable(descriptor)) {}

// Waits until the input has something to read (or fails or ends: the read
// tells), watching the output as well where its reader can leave. False if
// the reader has gone.
bool FdWordSource::waitForInput() {
  pollfd fds[2] = {{fd, POLLIN, 0}, {tiedFd.descriptor(), 0, 0}};
  // With no events asked, poll still reports an output nobody reads:
  // POLLERR for a pipe, POLLHUP for a socket.
  while (poll(fds, watchTied ? 2 : 1, -1) < 0) {
    if (errno != EINTR && errno != EAGAIN) {
      return true; // the read will say what is wrong
    }
  }
  if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) {
    tiedFd.readerGone();
    return false;
  }
  return true;
}

WordSource::Filled FdWordSource::fill(char* into, std::size_t room) {
  bool wait = watchTied;
  for (;;) {
    if (wait && !waitForInput()) {
      return {0, 0};
    }
    const ssize_t got = ::read(fd, into, room);
    if (got >= 0) {
      return {static_cast<std::size_t>(got), 0};
    }
    if (errno == EINTR) {
      continue;
    }
    // A descriptor someone left non-blocking is not broken: wait for it.
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return {0, errno};
    }
    wait = true;
  }
}

} // namespace stack_of_strings
