#include "word_source.h"

#include "raw_bytes.h"

#include <algorithm>

namespace stack_of_strings {

WordSource::WordSource(std::size_t bytes, Output* tiedOutput)
    : buffer(rawBytes(bytes)), bufferBytes(bytes), next(buffer.get()),
      last(buffer.get()), tied(tiedOutput) {}

bool WordSource::refill() {
  if (over) {
    return false;
  }
  // The read may wait for the user, who must see what they answer first.
  if (tied != nullptr && !tied->flush()) {
    over = true;
    return false;
  }
  const Filled filled = fill(buffer.get(), bufferBytes);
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
    next = scan::findNonSpace(next, last);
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
// more than twice the limit. (A string's first heap storage is twice what
// it holds inline, and libc++ rounds every storage up to a multiple of 16:
// that is all its storage can exceed the limit by.) The caller has checked
// that `needed` is within the limit.
void WordSource::grow(std::string& word, std::size_t needed,
                      std::size_t limit) {
  std::string moved;
  moved.reserve(std::min(std::max(needed, 2 * word.capacity()), limit));
  moved.append(word);
  word.swap(moved);
}

WordSource::WordRead WordSource::readWordSlowly(std::string& word,
                                                std::size_t limit) {
  if (word.capacity() > limit) {
    std::string().swap(word);
  }
  if (!skipSpace()) {
    return failure != 0 ? WordRead::Failed : WordRead::End;
  }
  return readRest(word, limit);
}

WordSource::WordRead WordSource::readRest(std::string& word,
                                          std::size_t limit) {
  for (;;) {
    const char* stop = scan::findSpace(next, last);
    const auto run = static_cast<std::size_t>(stop - next);
    // The word itself, not only its storage: a string's first heap
    // storage may be larger than a small limit.
    if (word.size() + run > limit) {
      return WordRead::TooLong;
    }
    if (word.size() + run > word.capacity()) {
      grow(word, word.size() + run, limit);
    }
    word.append(next, run);
    next = stop;
    if (!empty()) {
      return WordRead::Word;
    }
    if (!refill()) {
      return failure != 0 ? WordRead::Failed : WordRead::Word;
    }
  }
}

WordSource::Number WordSource::readNumber() {
  if (!skipSpace()) {
    return {failure != 0 ? NumberRead::Failed : NumberRead::End};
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
    return {NumberRead::Failed};
  }
  if (!digits) {
    return {NumberRead::NotANumber};
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) {
    return {NumberRead::OutOfRange, value};
  }
  return {NumberRead::Number, value};
}

} // namespace stack_of_strings
