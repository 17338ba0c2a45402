#pragma once

// The white space that separates words: that of the "C" locale, the only
// one the program runs in.
inline bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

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
