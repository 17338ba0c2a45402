#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The white space that separates words is that of the "C" locale, the
// only one the program runs in: space, tab, newline, vertical tab, form
// feed and carriage return. Every other byte belongs to a word.
//
// Long words cost about what moving their bytes costs only if they are
// scanned many bytes at a time: SSE2, which every x86-64 processor has,
// looks at 16 at once. Elsewhere, and in the last bytes of a buffer, the
// scan goes a byte at a time.
namespace scan {

inline bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

namespace plain {

// The first byte of [p, end) that is white space, or end.
inline const char* findSpace(const char* p, const char* end) {
  while (p != end && !isSpace(*p)) {
    ++p;
  }
  return p;
}

// The first byte of [p, end) that is not white space, or end.
inline const char* findNonSpace(const char* p, const char* end) {
  while (p != end && isSpace(*p)) {
    ++p;
  }
  return p;
}

} // namespace plain

#if defined(__SSE2__)
namespace sse2 {

constexpr std::ptrdiff_t kBlock = 16;

// One bit for each of the block's 16 bytes that is white space.
inline unsigned spaceBits(const char* block) {
  const __m128i bytes =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  // Tab to carriage return are 9 to 13: less 9, they are the bytes of 0 to
  // 4 when compared without sign.
  const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i control = _mm_cmpeq_epi8(
      _mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}

// Whether any of the 64 bytes from `p` is at most a space, as every white
// space byte is: two instructions a block, so long words go at the speed
// of loading them, and only a block that holds such a byte is looked at
// closely.
inline __m128i atMostSpace(const char* block) {
  const __m128i bytes =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
}

inline bool anyAtMostSpace(const char* p) {
  const __m128i any = _mm_or_si128(
      _mm_or_si128(atMostSpace(p), atMostSpace(p + kBlock)),
      _mm_or_si128(atMostSpace(p + 2 * kBlock), atMostSpace(p + 3 * kBlock)));
  return _mm_movemask_epi8(any) != 0;
}

inline const char* findSpaceInBlocks(const char* p, const char* end) {
  for (; end - p >= 4 * kBlock; p += 4 * kBlock) {
    if (!anyAtMostSpace(p)) {
      continue;
    }
    for (std::ptrdiff_t at = 0; at < 4 * kBlock; at += kBlock) {
      if (const unsigned bits = spaceBits(p + at); bits != 0) {
        return p + at + std::countr_zero(bits);
      }
    }
  }
  for (; end - p >= kBlock; p += kBlock) {
    if (const unsigned bits = spaceBits(p); bits != 0) {
      return p + std::countr_zero(bits);
    }
  }
  return plain::findSpace(p, end);
}

// Most words are short, and most runs of white space one byte: their end
// is found sooner a byte at a time, and only what goes on past that is
// worth the blocks.
constexpr std::ptrdiff_t kFirstBytes = 8;

inline const char* findSpace(const char* p, const char* end) {
  const char* bytewise = end - p > kFirstBytes ? p + kFirstBytes : end;
  for (; p != bytewise; ++p) {
    if (isSpace(*p)) {
      return p;
    }
  }
  return p == end ? end : findSpaceInBlocks(p, end);
}

inline const char* findNonSpace(const char* p, const char* end) {
  const char* bytewise = end - p > kFirstBytes ? p + kFirstBytes : end;
  for (; p != bytewise; ++p) {
    if (!isSpace(*p)) {
      return p;
    }
  }
  for (; end - p >= kBlock; p += kBlock) {
    if (const unsigned bits = ~spaceBits(p) & 0xFFFFU; bits != 0) {
      return p + std::countr_zero(bits);
    }
  }
  return plain::findNonSpace(p, end);
}

} // namespace sse2
#endif

#if defined(__SSE2__) && !defined(STACK_OF_STRINGS_PLAIN_SCAN)
using sse2::findNonSpace;
using sse2::findSpace;
#else
using plain::findNonSpace;
using plain::findSpace;
#endif

} // namespace scan

// Where the dialogue's input comes from: a buffer of its own, refilled
// when it runs dry, and scanned for white space a run at a time rather
// than a call per byte.
//
// Once the input has ended or a read has failed, it stays so, even on a
// terminal that would read again after Ctrl-D.
// Large enough that bulk input is read in few system calls.
constexpr std::size_t kInputBytes = 64 * 1024UL;

class WordSource {
public:
  enum class Got {
    Word,    // a word, possibly cut short by the end of input
    End,     // the input ended before another word
    TooLong, // the word would outgrow its limit: nothing more is read
    Failed,  // a read failed; error() says why
  };

  struct Number {
    enum class Got { Number, NotANumber, OutOfRange, End, Failed } got;
    // The number read; 0 when there was none.
    std::int64_t value = 0;
  };

  WordSource(const WordSource&) = delete;
  WordSource& operator=(const WordSource&) = delete;
  WordSource(WordSource&&) = delete;
  WordSource& operator=(WordSource&&) = delete;

  // Reads the next word into `word`, which starts empty, exactly as
  // `std::cin >> word` does in the "C" locale. The word's storage never
  // takes more than `limit` bytes (a larger storage it kept from earlier
  // words is given back first); a word that needs more is TooLong.
  Got readWord(std::string& word, std::size_t limit) {
    // Most words are short and come whole within the buffer, after a run
    // of white space that is there too: taken here, inline, with no refill
    // and no growth to think of.
    const char* from = scan::findNonSpace(next, last);
    const char* to = scan::findSpace(from, last);
    const auto size = static_cast<std::size_t>(to - from);
    if (to != last && from != to && size <= word.capacity() &&
        word.capacity() <= limit) {
      word.assign(from, size);
      next = to;
      return Got::Word;
    }
    return readWordSlowly(word, limit);
  }

  // Reads a decimal integer as `std::cin >> n` does for a 32-bit n: white
  // space skipped, an optional sign, then digits up to the first byte that
  // is not one, which stays for the next read. Input that ends before
  // anything but white space is End.
  Number readNumber();

  // The errno of the read that failed, or 0.
  [[nodiscard]] int error() const { return failure; }

protected:
  explicit WordSource(std::size_t bufferBytes);
  ~WordSource() = default;

  struct Filled {
    std::size_t bytes; // 0: the end of input, or a failure
    int error;         // the errno of a failed read, or 0
  };
  // Reads at most `room` bytes into `into`, waiting for them if need be.
  virtual Filled fill(char* into, std::size_t room) = 0;

private:
  // Makes sure the buffer holds a byte; false at the end or a failure.
  bool refill();
  [[nodiscard]] bool empty() const { return next == last; }
  // Skips white space; false when the input ends or fails first.
  bool skipSpace();
  Got readWordSlowly(std::string& word, std::size_t limit);
  bool grow(std::string& word, std::size_t needed, std::size_t limit);

  std::unique_ptr<char[]> buffer;
  std::size_t capacity;
  const char* next;
  const char* last;
  bool over = false; // the input has ended or failed
  int failure = 0;
};

// Input from a string, handed over in pieces of at most `pieceBytes`, as
// a pipe might: the tests put a refill wherever they want one.
class StringWordSource final : public WordSource {
public:
  explicit StringWordSource(std::string text,
                            std::size_t pieceBytes = SIZE_MAX);

  // From now on, once the text runs out, a read fails with `error`.
  void failAtEnd(int error) { failWith = error; }

protected:
  Filled fill(char* into, std::size_t room) override;

private:
  std::string input;
  std::size_t at = 0;
  std::size_t piece;
  int failWith = 0;
};
