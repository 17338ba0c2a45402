// The scans for white space and for the next word (scan.h).
#include "scan.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace stack_of_strings {
namespace {

// Both scans, the one a byte at a time and the one by blocks, against the
// plain definition: every byte value, at every position of the blocks and
// of the bytes looked at one by one before them, in a run of word bytes
// and in a run of white space, with the end anywhere after it.
struct Scan : Named {
  const char* (*findSpace)(const char*, const char*);
  const char* (*findNonSpace)(const char*, const char*);
};

class ScanTest : public ::testing::TestWithParam<Scan> {};

TEST_P(ScanTest, EveryByteAtEveryPosition) {
  const Scan& scan = GetParam();
  constexpr std::size_t kLength = 100;
  for (int value = 0; value < 256; ++value) {
    const char b = static_cast<char>(value);
    // The "C" locale's, which the program runs in whatever the user's is.
    const bool space = std::isspace(static_cast<unsigned char>(b)) != 0;
    for (std::size_t at = 0; at < kLength; ++at) {
      std::string word(kLength, 'w');
      std::string blank(kLength, ' ');
      word[at] = b;
      blank[at] = b;
      for (const std::size_t length : {at, at + 1, kLength}) {
        SCOPED_TRACE("byte " + std::to_string(value) + " at " +
                     std::to_string(at) + " of " + std::to_string(length));
        const char* w = word.data();
        const char* s = blank.data();
        const std::size_t inWord = space && at < length ? at : length;
        const std::size_t inBlank = !space && at < length ? at : length;
        EXPECT_EQ(inWord,
                  static_cast<std::size_t>(scan.findSpace(w, w + length) - w));
        EXPECT_EQ(inBlank, static_cast<std::size_t>(
                               scan.findNonSpace(s, s + length) - s));
      }
    }
  }
}

const Scan kScans[] = {
#if defined(__SSE2__)
    {{"Blocks"}, scan::sse2::findSpace, scan::sse2::findNonSpace},
#endif
    {{"Bytewise"}, scan::plain::findSpace, scan::plain::findNonSpace},
};

INSTANTIATE_TEST_SUITE_P(Scans, ScanTest, ::testing::ValuesIn(kScans),
                         caseName);

} // namespace
} // namespace stack_of_strings
