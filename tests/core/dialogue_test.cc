// The dialogue in process (dialogue.h): its transcripts, the refusals of
// the size, the words' share of the budget, failed reads and writes, the
// buffer's edges, and the fuzzer's inputs against the model.
#include "dialogue.h"

#include "dialogue_model.h"
#include "fakes.h"
#include "memory_rule.h"
#include "texts.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace stack_of_strings {
namespace {

// The dialogue on `input`, handed over in pieces of at most `pieceBytes`.
Transcript transcriptOf(const std::string& input, std::uint64_t memoryBytes,
                        std::size_t pieceBytes = SIZE_MAX) {
  StringOutput out;
  PieceInput in(input, &out, pieceBytes);
  const RunEnd end = runDialogue(in, out, MemoryBudget(memoryBytes));
  return {out.text(), end};
}

// Whole transcripts of the dialogue's logic, in process: how the size and
// the words are taken from the input, and which word pops. The program's
// own bytes through real pipes are the program tests'.
struct TranscriptCase : Named {
  std::string input;
  std::string expected;
};

class TranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(TranscriptTest, WholeOutput) {
  const Transcript r = transcriptOf(GetParam().input, 1ULL << 30);
  EXPECT_EQ(GetParam().expected, r.output);
  EXPECT_EQ(RunEnd{RunEnd::How::InputEnded}, r.end);
}

INSTANTIATE_TEST_SUITE_P(
    Conversations, TranscriptTest,
    ::testing::Values(
        TranscriptCase{{"TwoWordsOnOneLineAreTwoTurns"},
                       "3\na b\n",
                       kStart + created(3) + kPrompt + report(33, "a, ") +
                           kPrompt + report(66, "b, a, ") + kPrompt + "\n"},
        TranscriptCase{{"EmptyLinesWriteNothing"},
                       "3\n\n\na\n\n",
                       kStart + created(3) + kPrompt + report(33, "a, ") +
                           kPrompt + "\n"},
        TranscriptCase{{"RestOfCapacityLineIsFirstWord"},
                       "3 foo\n",
                       kStart + created(3) + kPrompt + report(33, "foo, ") +
                           kPrompt + "\n"},
        TranscriptCase{{"CapacityGluedToWord"},
                       "3foo\n",
                       kStart + created(3) + kPrompt + report(33, "foo, ") +
                           kPrompt + "\n"},
        TranscriptCase{{"HexLooksLikeZeroThenWord"},
                       "0x10\n",
                       kStart + created(0) + kPrompt + kFullError + kEmpty +
                           kPrompt + "\n"},
        TranscriptCase{{"CapacityZero"},
                       "0\na\nx\n",
                       kStart + created(0) + kPrompt + kFullError + kEmpty +
                           kPrompt + kApology + kEmpty + kPrompt + "\n"},
        TranscriptCase{{"OnlyLowercaseXAloneIsPop"},
                       "5\nX xx x1\n",
                       kStart + created(5) + kPrompt + report(20, "X, ") +
                           kPrompt + report(40, "xx, X, ") + kPrompt +
                           report(60, "x1, xx, X, ") + kPrompt + "\n"},
        TranscriptCase{{"CrLfLineEnds"},
                       "2\r\na\r\nx\r\n",
                       kStart + created(2) + kPrompt + report(50, "a, ") +
                           kPrompt + popped("a") + kEmpty + kPrompt + "\n"}),
    caseName);

// A capacity the dialogue cannot take is refused with one line that says
// why and names the sizes it can take: past the stack's 64 KiB, slots of
// slotBytes() (so 19660 of 50 bytes fit in 1 MiB), at most the largest
// 32-bit number and what a block holds.
struct RefusalCase : Named {
  std::string input;
  std::uint64_t memoryBytes;
  const char* why;
  long long largest;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, OneLineAndExitStatusOne) {
  const RefusalCase& c = GetParam();
  const Transcript r = transcriptOf(c.input, c.memoryBytes);
  EXPECT_EQ(kStart + refusal(c.why, c.largest), r.output);
  EXPECT_EQ(RunEnd{RunEnd::How::MaxSizeRefused}, r.end);
}

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kStack = kStackOwnBytes;
const long long kInMiB = largestMaxSizeFor(kMiB);

// The bytes of `slots` slots past the stack's own.
std::uint64_t bytesOfStack(std::uint64_t slots) {
  return kStack + slots * slotBytes();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{{"NotANumber"}, "abc\n2\n", kMiB, kNotANumber, kInMiB},
        RefusalCase{{"LonePlus"}, "+\n", kMiB, kNotANumber, kInMiB},
        RefusalCase{{"LoneMinus"}, "-", kMiB, kNotANumber, kInMiB},
        RefusalCase{{"PopWordAsCapacity"}, "x\n", kMiB, kNotANumber, kInMiB},
        RefusalCase{{"AboveInt32"}, "2147483648\n", kMiB, kOutOfRange, kInMiB},
        RefusalCase{{"BelowInt32"}, "-2147483649\n", kMiB, kOutOfRange, kInMiB},
        RefusalCase{{"FarAboveInt64"},
                    "99999999999999999999999\n",
                    kMiB,
                    kOutOfRange,
                    kInMiB},
        RefusalCase{{"Negative"}, "-1\na\n", kMiB, kNegative, kInMiB},
        RefusalCase{{"LowestInt32"}, "-2147483648\n", kMiB, kNegative, kInMiB},
        RefusalCase{{"LargestInt"}, "2147483647\n", kMiB, kTooLarge, kInMiB},
        RefusalCase{{"OneSlotMoreThanFits"},
                    std::to_string(kInMiB + 1),
                    kMiB,
                    kTooLarge,
                    kInMiB},
        RefusalCase{{"OneMoreThanFitsInLittle"},
                    "101",
                    bytesOfStack(100),
                    kTooLarge,
                    100},
        RefusalCase{{"DefaultCapacityIsCheckedToo"},
                    "",
                    bytesOfStack(10) - 1,
                    kTooLarge,
                    9},
        RefusalCase{{"NothingBeyondTheStacksOwn"}, "1", kStack, kTooLarge, 0},
        RefusalCase{{"RangeNamesTheSmallerLimit"},
                    "abc",
                    UINT64_MAX,
                    kNotANumber,
                    largestMaxSizeFor(UINT64_MAX)}),
    caseName);

// The largest size a refusal names is one that works.
struct AcceptedCase : Named {
  std::string input;
  std::uint64_t memoryBytes;
  long long created;
};

class AcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTest, StackIsCreated) {
  const AcceptedCase& c = GetParam();
  const Transcript r = transcriptOf(c.input, c.memoryBytes);
  EXPECT_EQ(kStart + created(c.created) + kPrompt + "\n", r.output);
  EXPECT_EQ(RunEnd{RunEnd::How::InputEnded}, r.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedTest,
    ::testing::Values(
        AcceptedCase{{"LargestThatFits"}, "100", bytesOfStack(100), 100},
        AcceptedCase{{"NoMemoryStillTakesZero"}, "0", 0, 0},
        AcceptedCase{{"LargestOfSixtyFourMiB"},
                     std::to_string(largestMaxSizeFor(64 * kMiB)),
                     64 * kMiB,
                     largestMaxSizeFor(64 * kMiB)},
        AcceptedCase{{"DefaultCapacityWhenItFits"}, "", bytesOfStack(10), 10}),
    caseName);

// Words share the budget with the slots: text may take a third of what
// the slots leave, the stack's and the word's together. Here one slot
// leaves three times `share`: a word of up to `share` bytes may be read
// while the stack holds nothing, and a word that would pass what is left
// is a read error before it grows, whether it comes in one piece or many.
// A word that fits in a string's own storage needs no memory at all.
std::uint64_t oneSlotLeaving(std::uint64_t share) {
  return bytesOfStack(1) + 3 * share;
}

struct TextCase : Named {
  std::uint64_t share;
  std::string words;
  long tooLongAtWord; // counted from 0, or kNoWordTooLong
};

// The dialogue's transcript on `words` after a size of 1, where one slot
// leaves three times `share`, is the model's where the word counted
// `tooLongAtWord` (from 0) is refused, in whatever pieces it comes.
void expectWordsWithin(std::uint64_t share, const std::string& words,
                       long tooLongAtWord) {
  for (const std::size_t piece :
       {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    EXPECT_EQ(modelDialogue("1 " + words, kAnyMaxSize, tooLongAtWord),
              transcriptOf("1 " + words, oneSlotLeaving(share), piece));
  }
}

class TextBudgetTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextBudgetTest, WordsWithinWhatIsLeft) {
  expectWordsWithin(GetParam().share, GetParam().words,
                    GetParam().tooLongAtWord);
}

std::string bytes(std::size_t n) {
  return std::string(n, 'w');
}

constexpr long kNever = kNoWordTooLong;

// What a string of `n` bytes holds once pushed, as a word sees it: its
// storage. (The place that says where it is takes its slot's reservation,
// and a block its entry took is given back for a word that needs it.)
std::uint64_t fromSlot(std::size_t n) {
  return storageOf(n);
}

// The word of `share` less what is held, or one byte more.
std::string wordLeft(std::uint64_t share, std::uint64_t held, bool more) {
  return bytes(static_cast<std::size_t>(share - held) + (more ? 1 : 0));
}

// The README's rule in numbers, at each of its edges: after `before`,
// whose words hold `held` of the share by then, a word of what is left
// is taken, and one of a byte more is refused. A string that does not fit
// inside its std::string takes its storage; a string of up to 255 bytes
// is kept rendered: past what the slots reserve, in a block of 64 KiB
// where the text's share allows it, and written from its slot where it
// does not. A word that needs what the blocks take has it: they are given
// back, and the strings written from their slots.
struct EdgeCase : Named {
  std::uint64_t share;
  std::string before; // each word followed by a space
  std::uint64_t held;
  long word; // the edge word's place, counted from 0
};

class TextEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TextEdgeTest, FitsAndOneByteMoreDoesNot) {
  const EdgeCase& c = GetParam();
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "one byte more" : "what is left");
    expectWordsWithin(c.share, c.before + wordLeft(c.share, c.held, over),
                      over ? c.word : kNever);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TextEdgeTest,
    ::testing::Values(
        EdgeCase{{"AWordAlone"}, 1000, "", 0, 0},
        EdgeCase{{"HeldTextCounts"}, 1000, bytes(400) + " ", fromSlot(400), 1},
        EdgeCase{{"PoppedSlotKeepsItsText"},
                 1000,
                 bytes(400) + " x ",
                 fromSlot(400),
                 2},
        EdgeCase{{"OverwrittenSlotGivesItBack"},
                 1000,
                 bytes(600) + " x " + bytes(300) + " x ",
                 fromSlot(300),
                 4},
        EdgeCase{{"ABlockGivesWayToAWord"},
                 70000,
                 bytes(100) + " ",
                 fromSlot(100),
                 1},
        EdgeCase{{"ABlockTheShareRefuses"},
                 65000,
                 bytes(100) + " ",
                 fromSlot(100),
                 1}),
    caseName);

// Around the edges: what follows a refused word is not read, and a word
// that fits inside its std::string needs nothing of the share.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBudgetTest,
    ::testing::Values(
        TextCase{{"OneByteMoreWithWordsAfter"}, 1000, bytes(1001) + " a b", 0},
        TextCase{{"ShortWordsTakeNothingOfTheShare"},
                 1000,
                 "a x " + bytes(1000),
                 kNever},
        TextCase{{"ShortWordsNeedNoMemory"},
                 0,
                 bytes(inlineBytes()) + " x " + bytes(inlineBytes()),
                 kNever},
        TextCase{{"LongerOnesDo"}, 0, bytes(inlineBytes() + 1), 0},
        TextCase{{"TurnsGoOnAfterTheBlocksAreGivenBack"},
                 70000,
                 bytes(100) + " a " + bytes(69000) + " b c x x x x d e x",
                 kNever},
        TextCase{{"LongerOnesDoWithWordsAfter"},
                 0,
                 bytes(inlineBytes() + 1) + " a",
                 0}),
    caseName);

TEST(TextBudgetTest, ReadErrorEndsThePromptsLine) {
  errno = EAGAIN; // the reason is the budget's, whatever errno says
  const Transcript r = transcriptOf("1 " + bytes(41), oneSlotLeaving(40));
  EXPECT_EQ((RunEnd{RunEnd::How::WordTooLong, ENOMEM}), r.end);
  EXPECT_EQ(kStart + created(1) + kPrompt + "\n", r.output);
}

// A read that fails is not the end of the input: the run ends with it, the
// line in progress ended first, and no stack is made for a size never read.
TEST(FailedReadTest, BeforeAnySizeNoStackIsCreated) {
  StringOutput out;
  PieceInput in("  ", &out);
  in.failAtEnd(EIO);
  EXPECT_EQ((RunEnd{RunEnd::How::ReadFailed, EIO}),
            runDialogue(in, out, MemoryBudget(1 << 20)));
  EXPECT_EQ(kStart + "\n", out.text());
}

TEST(FailedReadTest, InsideAWordEndsTheLine) {
  StringOutput out;
  PieceInput in("2 a b", &out);
  in.failAtEnd(EIO);
  EXPECT_EQ((RunEnd{RunEnd::How::ReadFailed, EIO}),
            runDialogue(in, out, MemoryBudget(1 << 20)));
  EXPECT_EQ(kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt + "\n",
            out.text());
}

// The first failed write ends the turns: nobody can see them any more.
TEST(FailedWriteTest, StopsTheTurnsAtOnce) {
  std::string input = "8\n";
  for (int i = 0; i < 100'000; ++i) {
    input += i % 3 == 0 ? "x " : "word ";
  }
  FailingOutput out(200);
  PieceInput in(input, &out, 100);
  runDialogue(in, out, MemoryBudget(1 << 20));
  EXPECT_EQ(EPIPE, out.error());
  EXPECT_LT(input.size() - 1000, in.left())
      << "turns went on after the output failed";
}

// Words are separated by exactly the white space of the "C" locale: space,
// tab, newline, vertical tab, form feed and carriage return, alone or in
// runs, before the size too. Every other byte, NUL and 0xA0 among them,
// belongs to a word.
struct ByteCase : Named {
  char byte;
  bool separates;
};

class WhiteSpaceTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(WhiteSpaceTest, SeparatesWordsOrBelongsToThem) {
  const char b = GetParam().byte;
  const std::string input = std::string(1, b) + "3" + b + "a" + b + b + "b" + b;
  const Transcript r = transcriptOf(input, 1 << 20);
  if (GetParam().separates) {
    EXPECT_EQ(kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                  report(66, "b, a, ") + kPrompt + "\n",
              r.output);
    return;
  }
  // The byte ends the number, then begins the first word.
  const std::string word = b + std::string("a") + b + b + "b" + b;
  EXPECT_EQ(kStart + refusal(kNotANumber, kInMiB), r.output);
  EXPECT_EQ(kStart + created(3) + kPrompt + report(33, word + ", ") + kPrompt +
                "\n",
            transcriptOf(input.substr(1), 1 << 20).output);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, WhiteSpaceTest,
    ::testing::Values(ByteCase{{"Space"}, ' ', true},
                      ByteCase{{"Tab"}, '\t', true},
                      ByteCase{{"Newline"}, '\n', true},
                      ByteCase{{"VerticalTab"}, '\v', true},
                      ByteCase{{"FormFeed"}, '\f', true},
                      ByteCase{{"CarriageReturn"}, '\r', true},
                      ByteCase{{"Nul"}, '\0', false},
                      ByteCase{{"FileSeparator"}, '\x1c', false},
                      ByteCase{{"NoBreakSpace"}, '\xa0', false},
                      ByteCase{{"Delete"}, '\x7f', false}),
    caseName);

// Every piece the program composes, at every offset from the end of the
// output buffer's room, from none to all of it: the buffer is made just
// large enough that the piece starts with that much room left, and the
// whole output must still be exact (and nothing written past the buffer,
// which AddressSanitizer sees).
struct PieceCase : Named {
  std::string input;
  std::string piece; // its last place in the output is the one tried
};

class BufferEdgeTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(BufferEdgeTest, PieceAtEveryOffsetFromTheEnd) {
  const PieceCase& c = GetParam();
  constexpr std::uint64_t kBudget = 1 << 20;
  const std::string expected = modelDialogue(c.input, kInMiB).output;
  const std::size_t at = expected.rfind(c.piece);
  ASSERT_NE(std::string::npos, at) << c.piece;
  for (std::size_t room = 0; room <= c.piece.size() + 1; ++room) {
    SCOPED_TRACE(std::to_string(room) + " bytes of room for the piece");
    StringOutput out(std::max<std::size_t>(at + room, 1));
    PieceInput in(c.input, &out);
    runDialogue(in, out, MemoryBudget(kBudget));
    EXPECT_EQ(expected, out.text());
  }
}

const std::string kLong(300, 'L');

// The start of a report line, up to its entries.
std::string header(int percent) {
  const std::string line = report(percent, "");
  return line.substr(0, line.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, BufferEdgeTest,
    ::testing::Values(
        PieceCase{{"HeaderOfZero"}, "1000 a", header(0)},
        PieceCase{{"HeaderOfOneDigitShortEntry"}, "20 a", header(5)},
        PieceCase{{"HeaderOfOneDigitLongEntry"}, "20 " + kLong, header(5)},
        PieceCase{{"HeaderOfTwoDigitsShortEntry"}, "2 a", header(50)},
        PieceCase{{"HeaderOfTwoDigitsLongEntry"}, "2 " + kLong, header(50)},
        PieceCase{{"HeaderOfHundredShortEntry"}, "1 a", header(100)},
        PieceCase{{"HeaderOfHundredLongEntry"}, "1 " + kLong, header(100)},
        PieceCase{{"LongEntry"}, "2 a " + kLong, kLong + ", "},
        PieceCase{{"CreationOfZero"}, "0", created(0)},
        PieceCase{{"CreationOfFiveDigits"}, "12345", created(12345)},
        PieceCase{{"NotANumber"}, "abc", refusal(kNotANumber, kInMiB)},
        PieceCase{{"OutOfRange"}, "99999999999", refusal(kOutOfRange, kInMiB)},
        PieceCase{{"TooLarge"}, "5000000", refusal(kTooLarge, kInMiB)},
        PieceCase{{"FullWarning"}, "1 a", kFullWarning},
        PieceCase{{"FullError"}, "1 a b", kFullError},
        PieceCase{{"Apology"}, "1 x", kApology},
        PieceCase{{"EmptyReport"}, "1 a x", kEmpty},
        PieceCase{{"PoppedShort"}, "1 a x", popped("a")},
        PieceCase{{"PoppedLong"}, "1 " + kLong + " x", popped(kLong)},
        PieceCase{{"Prompt"}, "1", kPrompt}),
    caseName);

// However the input is cut into reads, the words are the same: a refill
// may fall anywhere, inside a word, inside white space or in the number.
// In 64 KiB and 170 bytes, three slots fit; one slot leaves 40 bytes of
// text, two 23, three 6.
TEST(PiecesTest, ReadsTheSameWords) {
  // Two slots leave a third of what one leaves, less a slot.
  const auto twoSlotsLeave =
      static_cast<std::size_t>((3 * std::uint64_t{40} - slotBytes()) / 3);
  const struct {
    std::string input;
    long tooLongAtWord;
  } inputs[] = {{"3 a\tbb \n\r\nx ccc", kNever},
                {"-12", kNever},
                {"2\n" + std::string(100, 'w') + " x", 0},
                {"1 " + std::string(41, 'w'), 0},
                {"2 " + std::string(twoSlotsLeave + 1, 'w'), 0},
                {"2 " + std::string(twoSlotsLeave, 'w'), kNever},
                {" 3   x  ab\xff ", kNever}};
  for (const auto& [input, tooLongAtWord] : inputs) {
    const Transcript expected = modelDialogue(input, 3, tooLongAtWord);
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      SCOPED_TRACE(input + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(expected, transcriptOf(input, oneSlotLeaving(40), piece));
    }
  }
}

// The input is tied to the output: every prompt has been handed on before
// the dialogue reads its answer, a byte at a time here, so there is a read
// inside every word and every run of white space.
TEST(TieTest, EveryReadComesAfterItsPromptIsShown) {
  StringOutput out;
  int fills = 0;
  // What has reached the output by each read must end with the prompt
  // that the read answers.
  PieceInput in("2 ab \n x  yz", &out, 1, [&] {
    const std::string& seen = out.delivered();
    EXPECT_TRUE(seen.ends_with("Enter a max stack size: ") ||
                seen.ends_with(kPrompt))
        << "read " << fills << " came after: " << seen;
    ++fills;
  });
  runDialogue(in, out, MemoryBudget(1 << 20));
  EXPECT_LT(10, fills);
}

// Every input the fuzzer ever kept, and the seeds it starts from, must still
// give exactly what the model gives.
TEST(FuzzInputsTest, AgreeWithModel) {
  int replayed = 0;
  for (const char* dir : {FUZZ_SEEDS_DIR, REGRESSIONS_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string input((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
      EXPECT_EQ(modelDialogue(input, kFuzzLargest),
                transcriptOf(input, kFuzzMemoryBytes));
      ++replayed;
    }
  }
  EXPECT_LT(0, replayed) << "no fuzz inputs found";
}

} // namespace
} // namespace stack_of_strings
