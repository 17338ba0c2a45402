// Reading words and the size (word_source.h), against the standard
// extraction, and within each word's limit.
#include "word_source.h"

#include "case_name.h"
#include "fakes.h"
#include "memory_rule.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// Every word of `input`, read as the dialogue reads them, in pieces of at
// most `piece` bytes.
std::vector<std::string> wordsOf(const std::string& input,
                                 std::size_t piece = SIZE_MAX) {
  PieceInput source(input, nullptr, piece);
  std::vector<std::string> words;
  std::string word;
  while (source.readWord(word, SIZE_MAX) == WordSource::WordRead::Word) {
    words.push_back(word);
    word.clear();
  }
  return words;
}

// What the standard extraction makes of the same input.
std::vector<std::string> extracted(const std::string& input) {
  std::istringstream in(input);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

TEST(ReadWordTest, SameWordsAsTheStandardExtraction) {
  const std::string inputs[] = {"",
                                "   \n\t ",
                                "a",
                                "a b\tc\nd\ve\ff\rg",
                                "  lead and trail  ",
                                std::string("nul\0inside x", 12),
                                "\x80\xff\xa0 \x1c\x7f"};
  for (const std::string& input : inputs) {
    for (const std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE("\"" + input + "\" in pieces of " + std::to_string(piece));
      EXPECT_EQ(extracted(input), wordsOf(input, piece));
    }
  }
}

TEST(ReadWordTest, EndedInputStaysEnded) {
  PieceInput source("a", nullptr);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, SIZE_MAX));
  EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
  EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
}

// A word's storage stays within its limit, and storage kept from a longer
// word before is given back when the limit shrinks below it.
TEST(ReadWordTest, StorageWithinTheLimit) {
  PieceInput source(std::string(1000, 'a') + " " + std::string(100, 'b') + " " +
                        std::string(101, 'c'),
                    nullptr);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, 1000));
  EXPECT_EQ(reservedFor(1000), word.capacity());
  word.clear();
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, 100));
  EXPECT_EQ(std::string(100, 'b'), word);
  EXPECT_GE(reservedFor(100), word.capacity());
  word.clear();
  EXPECT_EQ(WordSource::WordRead::TooLong, source.readWord(word, 100));
}

// After a long word, the storage it left is kept for the words after it,
// and a word that fits inside a string does not ask for the limit, which
// costs a look at the stack: every turn after one long word would pay for
// it. A longer word asks, and gives the storage back where it is past the
// limit.
TEST(ReadWordTest, ShortWordsAfterALongOneDoNotAskTheLimit) {
  const std::size_t shortest = inlineBytes();
  PieceInput source(std::string(5000, 'a') + " " + std::string(shortest, 's') +
                        " x " + std::string(shortest + 1, 'm') + " ",
                    nullptr);
  std::string word;
  int asked = 0;
  const auto limit = [&asked] {
    ++asked;
    return std::size_t{100};
  };
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, 10'000));
  const std::size_t kept = word.capacity();
  for (const char* expected : {"s", "x"}) {
    word.clear();
    EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, limit));
    EXPECT_EQ(expected[0], word[0]);
    EXPECT_EQ(kept, word.capacity()) << "the storage is kept";
  }
  EXPECT_EQ(0, asked);
  word.clear();
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, limit));
  EXPECT_EQ(std::string(shortest + 1, 'm'), word);
  EXPECT_LE(1, asked);
  EXPECT_GE(reservedFor(100), word.capacity()) << "given back past the limit";
}

// The limit holds for the word, however its bytes come: a first read that
// brings a few of them, and a second that brings more than the limit
// leaves, is a word too long, and its storage never passes the limit.
TEST(ReadWordTest, ShortPieceThenALongOneStaysWithinTheLimit) {
  for (const std::size_t first :
       {std::size_t{1}, std::size_t{10}, std::size_t{15}, std::size_t{16},
        std::size_t{60}}) {
    SCOPED_TRACE(std::to_string(first) + " bytes first");
    ScriptedInput source(
        {std::string(first, 'a'), std::string(100 - first + 1, 'b') + " x"});
    std::string word;
    EXPECT_EQ(WordSource::WordRead::TooLong, source.readWord(word, 100));
    EXPECT_GE(reservedFor(100), word.capacity());
  }
}

// A word without end grows by doubling, as append would, but its last
// step stops at the limit instead of passing it.
TEST(ReadWordTest, EndlessWordNeverTakesMoreThanItsLimit) {
  PieceInput source(std::string(1'000'000, 'w'), nullptr, 1000);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::TooLong, source.readWord(word, 100'000));
  EXPECT_GE(reservedFor(100'000), word.capacity());
  EXPECT_LT(64'000u, word.capacity()) << "it did not grow as far as it may";
}

// The same bytes across a refill: a word that runs on into the next read,
// or white space that does, are one word and one run of white space.
TEST(ReadWordTest, EveryByteAcrossARefill) {
  for (int value = 0; value < 256; ++value) {
    const char b = static_cast<char>(value);
    for (std::size_t at = 14; at < 20; ++at) {
      std::string input(40, 'w');
      input[at] = b;
      input[at + 1] = ' ';
      SCOPED_TRACE("byte " + std::to_string(value) + " at " +
                   std::to_string(at));
      EXPECT_EQ(extracted(input), wordsOf(input, 16));
      EXPECT_EQ(extracted(input), wordsOf(input, at));
      EXPECT_EQ(extracted(input), wordsOf(input, at + 1));
    }
  }
}

// The capacity is read exactly as `std::cin >> n` reads a 32-bit int:
// the standard library itself is the model here.
struct NumberCase : Named {
  std::string input;
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, AsTheStandardExtraction) {
  const std::string& input = GetParam().input;
  std::istringstream in(input);
  std::int32_t expected = 10;
  const bool ended = (in >> std::ws).eof();
  const bool failed = !ended && !(in >> expected);
  std::string restExpected;
  in.clear();
  std::getline(in, restExpected, '\0');

  for (const std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    PieceInput source(input, nullptr, piece);
    const WordSource::Number got = source.readNumber();
    using Got = WordSource::NumberRead;
    if (ended) {
      EXPECT_EQ(Got::End, got.got);
      continue;
    }
    if (failed && expected == 0) {
      EXPECT_EQ(Got::NotANumber, got.got);
      continue;
    }
    if (failed) {
      EXPECT_EQ(Got::OutOfRange, got.got);
      EXPECT_EQ(expected, got.value < 0 ? INT32_MIN : INT32_MAX);
      continue;
    }
    EXPECT_EQ(Got::Number, got.got);
    EXPECT_EQ(expected, got.value);
    // What follows the number is left for the words.
    std::string rest;
    EXPECT_EQ(WordSource::WordRead::Word, source.readWord(rest, SIZE_MAX));
    EXPECT_EQ(extracted(restExpected).at(0), rest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadNumberTest,
    ::testing::Values(
        NumberCase{{"Plain"}, "42 w"}, NumberCase{{"Zero"}, "0 w"},
        NumberCase{{"LeadingSpace"}, " \n\t 7 w"}, NumberCase{{"Plus"}, "+7 w"},
        NumberCase{{"MinusZero"}, "-0 w"}, NumberCase{{"Negative"}, "-12 w"},
        NumberCase{{"GluedToAWord"}, "3foo"}, NumberCase{{"Hex"}, "0x10"},
        NumberCase{{"Decimals"}, "3.5"}, NumberCase{{"LeadingZeros"}, "0007 w"},
        NumberCase{{"Largest"}, "2147483647 w"},
        NumberCase{{"Lowest"}, "-2147483648 w"},
        NumberCase{{"OneAboveLargest"}, "2147483648"},
        NumberCase{{"OneBelowLowest"}, "-2147483649"},
        NumberCase{{"FarAbove"}, "99999999999999999999999999"},
        NumberCase{{"FarBelow"}, "-99999999999999999999999999"},
        NumberCase{{"Word"}, "abc"}, NumberCase{{"LonePlus"}, "+"},
        NumberCase{{"LoneMinus"}, "- 3"}, NumberCase{{"TwoSigns"}, "+-3"},
        NumberCase{{"Nothing"}, ""}, NumberCase{{"OnlySpace"}, " \n "},
        NumberCase{{"NulFirst"},
                   std::string("\0"
                               "3",
                               2)}),
    caseName);

TEST(ReadNumberTest, FailedReadIsNotANumber) {
  PieceInput source(" 4", nullptr);
  source.failAtEnd(EIO);
  EXPECT_EQ(WordSource::NumberRead::Failed, source.readNumber().got);
  EXPECT_EQ(EIO, source.error());
}

} // namespace
} // namespace stack_of_strings
