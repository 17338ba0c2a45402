#pragma once

// Finding white space and words in a buffer, many bytes at a time.

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stack_of_strings {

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

// All ones in each of the block's 16 bytes that is at most a space, as
// every white space byte is.
inline __m128i atMostSpace(const char* block) {
  const __m128i bytes =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
}

// Whether any of the 64 bytes from `p` is at most a space: two
// instructions a block, so long words go at the speed of loading them, and
// only a block that holds such a byte is looked at closely.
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

} // namespace stack_of_strings
