#include "word_source.h"

#include "white_space.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

WordSource::WordSource(std::size_t bufferBytes)
    : buffer(std::make_unique_for_overwrite<char[]>(bufferBytes)),
      capacity(bufferBytes), next(buffer.get()), last(buffer.get()) {}

bool WordSource::refill() {
  if (over) {
    return false;
  }
  const Filled filled = fill(buffer.get(), capacity);
  next = buffer.get();
  last = next + filled.bytes;
  if (filled.bytes == 0) {
    over = true;
    failure = filled.error;
    return false;
  }
  return true;
}

bool WordSource::skipSpace() {
  for (;;) {
    next = findNonSpace(next, last);
    if (!empty()) {
      return true;
    }
    if (!refill()) {
      return false;
    }
  }
}

// Doubles the storage, as append would, but stops at `limit`, so that the
// old and new storage together, both held while the text moves, never take
// more than twice the limit. (A string's first heap storage is 30 bytes at
// least, which is all a limit under that can be off by.)
bool WordSource::grow(std::string& word, std::size_t needed,
                      std::size_t limit) {
  if (needed > limit) {
    return false;
  }
  std::string moved;
  moved.reserve(std::min(std::max(needed, 2 * word.capacity()), limit));
  moved.append(word);
  word.swap(moved);
  return true;
}

WordSource::Got WordSource::readWord(std::string& word, std::size_t limit) {
  if (word.capacity() > limit) {
    std::string().swap(word);
  }
  if (!skipSpace()) {
    return failure != 0 ? Got::Failed : Got::End;
  }
  for (;;) {
    const char* stop = findSpace(next, last);
    const auto run = static_cast<std::size_t>(stop - next);
    if (word.size() + run > word.capacity() &&
        !grow(word, word.size() + run, limit)) {
      return Got::TooLong;
    }
    word.append(next, run);
    next = stop;
    if (!empty()) {
      return Got::Word;
    }
    if (!refill()) {
      return failure != 0 ? Got::Failed : Got::Word;
    }
  }
}

WordSource::Number WordSource::readNumber() {
  using Read = Number::Got;
  if (!skipSpace()) {
    return {failure != 0 ? Read::Failed : Read::End};
  }
  bool negative = false;
  if (*next == '+' || *next == '-') {
    negative = *next == '-';
    ++next;
  }
  // Far beyond 32 bits, yet far from overflowing 64.
  constexpr std::int64_t kClamp = std::int64_t{1} << 40;
  std::int64_t magnitude = 0;
  bool digits = false;
  while ((!empty() || refill()) && *next >= '0' && *next <= '9') {
    magnitude = std::min(magnitude * 10 + (*next - '0'), kClamp);
    digits = true;
    ++next;
  }
  if (failure != 0) {
    return {Read::Failed};
  }
  if (!digits) {
    return {Read::NotANumber};
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) {
    return {Read::OutOfRange, value};
  }
  return {Read::Number, value};
}

namespace {

bool isPipeOrSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

} // namespace

FdWordSource::FdWordSource(int descriptor, FdOutput& output)
    : WordSource(kBufferBytes), fd(descriptor), shown(output),
      watchOutput(isPipeOrSocket(output.descriptor())) {}

// Waits until the input has something to read (or fails or ends: the read
// tells), watching the output as well where its reader can leave. False if
// the reader has gone.
bool FdWordSource::waitForInput() {
  pollfd watched[2] = {{fd, POLLIN, 0}, {shown.descriptor(), 0, 0}};
  // With no events asked, poll still reports an output nobody reads:
  // POLLERR for a pipe, POLLHUP for a socket.
  while (poll(watched, watchOutput ? 2 : 1, -1) < 0) {
    if (errno != EINTR && errno != EAGAIN) {
      return true; // the read will say what is wrong
    }
  }
  if ((watched[1].revents & (POLLERR | POLLHUP)) != 0) {
    shown.readerGone();
    return false;
  }
  return true;
}

WordSource::Filled FdWordSource::fill(char* into, std::size_t room) {
  // The read below may block, so this is the last moment to show the user
  // everything written so far. Once nobody can see the output, reading on
  // would only run turns into the void.
  if (!shown.flush()) {
    return {0, 0};
  }
  bool wait = watchOutput;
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

StringWordSource::StringWordSource(std::string text, std::size_t pieceBytes)
    : WordSource(kBufferBytes), input(std::move(text)), piece(pieceBytes) {}

WordSource::Filled StringWordSource::fill(char* into, std::size_t room) {
  const std::size_t n = std::min({room, piece, input.size() - at});
  std::copy_n(input.data() + at, n, into);
  at += n;
  return {n, n == 0 ? failWith : 0};
}
