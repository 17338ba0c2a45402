#include "word_source.h"

#include "fd_io.h"

#include "case_name.h"
#include "fakes.h"
#include "memory_rule.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The input side on real descriptors: the tied output is flushed before
// every read, which is when the program may wait, and not while buffered
// input lasts.
class FdWordSourceTest : public ::testing::Test {
protected:
  FdWordSourceTest() {
    EXPECT_EQ(0, pipe2(input, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(output, O_CLOEXEC | O_NONBLOCK));
  }
  ~FdWordSourceTest() override {
    for (int fd : {input[0], input[1], output[0], output[1]}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  void send(const std::string& text) const {
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              write(input[1], text.data(), text.size()));
  }
  void endInput() {
    close(input[1]);
    input[1] = -1;
  }
  // What has reached the output's reader so far.
  [[nodiscard]] std::string shown() const {
    char buffer[256];
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
};

TEST_F(FdWordSourceTest, FlushesTheTiedOutputBeforeEachRead) {
  FdOutput out(output[1]);
  FdWordSource source(input[0], out);
  std::string word;
  out.write("first");
  send("a b ");
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("first", shown());
  out.write("second");
  word.clear();
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("b", word);
  EXPECT_EQ("", shown()) << "flushed while buffered input lasted";
  endInput();
  EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("second", shown());
}

// Nobody sees the output any more: reading on would only run turns into
// the void.
TEST_F(FdWordSourceTest, FailedFlushEndsTheInput) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  {
    FdOutput out(full);
    FdWordSource source(input[0], out);
    out.write("lost");
    send("a");
    std::string word;
    EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
    EXPECT_EQ(ENOSPC, out.error());
  }
  close(full);
}

TEST(FdWordSourceFailureTest, FailedReadSaysItsErrno) {
  const int directory = open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, directory);
  FdOutput out(STDERR_FILENO);
  FdWordSource source(directory, out);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Failed, source.readWord(word, SIZE_MAX));
  EXPECT_EQ(EISDIR, source.error());
  close(directory);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A non-blocking descriptor that is empty for now is waited for, in poll()
// and not in a loop around EAGAIN.
TEST_F(FdWordSourceTest, WaitsForAnEmptyNonBlockingDescriptor) {
  fcntl(input[0], F_SETFL, fcntl(input[0], F_GETFL) | O_NONBLOCK);
  FdOutput out(output[1]);
  FdWordSource source(input[0], out);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send("z");
    endInput();
  });
  const double before = threadCpuSeconds();
  std::string word;
  const WordSource::WordRead got = source.readWord(word, SIZE_MAX);
  const double spent = threadCpuSeconds() - before;
  later.join();
  EXPECT_EQ(WordSource::WordRead::Word, got);
  EXPECT_EQ("z", word);
  EXPECT_LT(spent, 0.1);
}

extern "C" void interrupted(int /*signal*/) {}

// A signal whose handler was installed without SA_RESTART interrupts the
// wait (a read, or the poll that watches a pipe's reader) with EINTR; that
// is no failure of the input, and the read goes on. Output to a file is
// not watched, output to a pipe is: both waits are interrupted.
struct InterruptCase : Named {
  bool outputIsPipe;
};

class InterruptedReadTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedReadTest, IsRetried) {
  int input[2];
  int pipeOut[2];
  ASSERT_EQ(0, pipe2(input, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(pipeOut, O_CLOEXEC));
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = interrupted; // and no SA_RESTART
  struct sigaction before {};
  sigaction(SIGUSR2, &action, &before);
  {
    FdOutput out(GetParam().outputIsPipe ? pipeOut[1] : devNull);
    FdWordSource source(input[0], out);
    const pthread_t reader = pthread_self();
    std::thread other([&] {
      for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(reader, SIGUSR2);
      }
      EXPECT_EQ(2, write(input[1], "z ", 2));
    });
    std::string word;
    const WordSource::WordRead got = source.readWord(word, SIZE_MAX);
    other.join();
    EXPECT_EQ(WordSource::WordRead::Word, got) << std::strerror(source.error());
    EXPECT_EQ("z", word);
  }
  sigaction(SIGUSR2, &before, nullptr);
  for (int fd : {input[0], input[1], pipeOut[0], pipeOut[1], devNull}) {
    close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, InterruptedReadTest,
                         ::testing::Values(InterruptCase{{"File"}, false},
                                           InterruptCase{{"Pipe"}, true}),
                         caseName);

} // namespace
