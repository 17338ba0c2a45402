#include "dialogue.h"

#include "dialogue_model.h"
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

namespace {

struct Result {
  std::string output;
  int status = 1;
  int readError = 0;
};

// The dialogue on `input`, handed over in pieces of at most `pieceBytes`.
Result converse(const std::string& input, std::uint64_t memoryBytes,
                std::size_t pieceBytes = SIZE_MAX) {
  StringWordSource in(input, pieceBytes);
  StringOutput out;
  const DialogueEnd end = runDialogue(in, out, MemoryBudget(memoryBytes));
  return {out.text(), end.status, end.readError};
}

// The dialogue refuses exactly the capacities the stack says do not fit.
struct MemoryCase : Named {
  std::uint64_t memoryBytes;
  std::string capacity; // typed at the prompt; "N" is the largest that fits
  bool accepted;
};

// Names the case in test listings instead of dumping its bytes.
class MemoryLimitTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimitTest, CapacityAgainstMemory) {
  const MemoryCase& c = GetParam();
  const std::int32_t largest = MemoryBudget(c.memoryBytes).largestCapacity();
  std::string typed = c.capacity;
  if (typed == "N") {
    typed = std::to_string(largest);
  } else if (typed == "N+1") {
    typed = std::to_string(largest + 1LL);
  }
  const Result r = converse(typed, c.memoryBytes);
  const std::string start = "Stack of Strings\nEnter a max stack size: ";
  if (c.accepted) {
    const std::string shown = typed.empty() ? "10" : typed;
    EXPECT_EQ(start + "Creating stack of max size = " + shown + "\n" + kPrompt +
                  "\n",
              r.output);
    EXPECT_EQ(0, r.status);
    return;
  }
  EXPECT_EQ(start +
                "Error: the max stack size is too large for this machine's "
                "memory. Enter a whole number from 0 to " +
                std::to_string(largest) + ".\n",
            r.output);
  EXPECT_EQ(1, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimitTest,
    ::testing::Values(
        MemoryCase{{"LargestThatFits"}, 3'210, "N", true},
        MemoryCase{{"OneMoreIsRefused"}, 3'210, "N+1", false},
        MemoryCase{{"NoMemoryStillTakesZero"}, 0, "0", true},
        MemoryCase{{"DefaultCapacityIsCheckedToo"}, 100, "", false},
        MemoryCase{{"DefaultCapacityWhenItFits"}, 1 << 16, "", true}),
    caseName);

TEST(CapacityTest, RangeNamesTheSmallerLimit) {
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: Error: the max stack "
            "size is not a number. Enter a whole number from 0 to "
            "2147483647.\n",
            converse("abc", UINT64_MAX).output);
}

// A capacity the dialogue cannot take is refused with one line that says
// why and names the sizes it can take: 32768 slots fit in 1 MiB.
struct RefusalCase : Named {
  std::string input;
  std::string why;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, OneLineAndExitStatusOne) {
  const RefusalCase& c = GetParam();
  const Result r = converse(c.input, 1 << 20);
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: Error: the max stack "
            "size " +
                c.why + ". Enter a whole number from 0 to 32768.\n",
            r.output);
  EXPECT_EQ(1, r.status);
}

const std::string kTooLarge = "is too large for this machine's memory";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{{"NotANumber"}, "abc\n2\n", "is not a number"},
        RefusalCase{{"LonePlus"}, "+\n", "is not a number"},
        RefusalCase{{"LoneMinus"}, "-", "is not a number"},
        RefusalCase{{"PopWordAsCapacity"}, "x\n", "is not a number"},
        RefusalCase{{"AboveInt32"}, "2147483648\n", "is out of range"},
        RefusalCase{{"BelowInt32"}, "-2147483649\n", "is out of range"},
        RefusalCase{
            {"FarAboveInt64"}, "99999999999999999999999\n", "is out of range"},
        RefusalCase{{"Negative"}, "-1\na\n", "is negative"},
        RefusalCase{{"LowestInt32"}, "-2147483648\n", "is negative"},
        RefusalCase{{"LargestInt"}, "2147483647\n", kTooLarge},
        RefusalCase{{"OneSlotMoreThanFits"}, "32769", kTooLarge}),
    caseName);

// The largest size the refusal names is one that works.
TEST(CapacityTest, LargestNamedSizeIsCreated) {
  const MemoryBudget budget(64 << 20);
  const std::string largest = std::to_string(budget.largestCapacity());
  const Result r = converse(largest + " a", budget.bytes());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kStart + created(budget.largestCapacity()) + kPrompt +
                report(0, "a, ") + kPrompt + "\n",
            r.output);
}

// Words share the budget with the slots: text may take a third of what
// the slots leave, the stack's and the word's together. Here one slot
// leaves three times `share`: a word of up to `share` bytes may be read
// while the stack holds nothing, and a word that would pass what is left
// is a read error before it grows, whether it comes in one piece or many.
// A word that fits in a string's own storage needs no memory at all.
struct TextCase : Named {
  std::uint64_t share;
  std::string words;
  bool outOfMemory;
};

class TextBudgetTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextBudgetTest, WordsWithinWhatIsLeft) {
  const TextCase& c = GetParam();
  const std::uint64_t budget = 32 + 3 * c.share;
  for (const std::size_t piece :
       {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    const Result r = converse("1 " + c.words, budget, piece);
    EXPECT_EQ(c.outOfMemory ? ENOMEM : 0, r.readError);
    EXPECT_EQ(modelDialogue("1 " + c.words, budget).output, r.output);
  }
}

std::string bytes(std::size_t n) {
  return std::string(n, 'w');
}

// Long words (256 bytes or more) are not rendered, so only their slots count.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBudgetTest,
    ::testing::Values(
        TextCase{{"WordThatFits"}, 1000, bytes(1000), false},
        TextCase{{"OneByteMore"}, 1000, bytes(1001), true},
        TextCase{
            {"OneByteMoreWithWordsAfter"}, 1000, bytes(1001) + " a b", true},
        TextCase{{"HeldTextCounts"}, 1000, bytes(400) + " " + bytes(601), true},
        TextCase{{"HeldTextAndWordThatFit"},
                 1000,
                 bytes(400) + " " + bytes(600),
                 false},
        TextCase{{"PoppedSlotKeepsItsText"},
                 1000,
                 bytes(400) + " x " + bytes(601),
                 true},
        TextCase{{"OverwrittenSlotGivesItBack"},
                 1000,
                 bytes(600) + " x " + bytes(300) + " x " + bytes(700),
                 false},
        TextCase{{"RenderedReportCounts"}, 5000, "a " + bytes(905), true},
        TextCase{
            {"RenderedReportAndWordThatFit"}, 5000, "a " + bytes(904), false},
        TextCase{{"ShortWordsNeedNoMemory"},
                 0,
                 bytes(15) + " x " + bytes(15),
                 false},
        TextCase{{"LongerOnesDo"}, 0, bytes(16), true},
        TextCase{{"LongerOnesDoWithWordsAfter"}, 0, bytes(16) + " a", true}),
    caseName);

TEST(TextBudgetTest, ReadErrorEndsThePromptsLine) {
  errno = EAGAIN; // the reason is the budget's, whatever errno says
  const Result r = converse("1 " + bytes(41), 32 + 3 * 40);
  EXPECT_EQ(ENOMEM, r.readError);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(kStart + created(1) + kPrompt + "\n", r.output);
}

// A read that fails is not the end of the input: the run ends with it, the
// line in progress ended first, and no stack is made for a size never read.
TEST(FailedReadTest, BeforeAnySizeNoStackIsCreated) {
  StringWordSource in("  ");
  in.failAtEnd(EIO);
  StringOutput out;
  const DialogueEnd end = runDialogue(in, out, MemoryBudget(1 << 20));
  EXPECT_EQ(EIO, end.readError);
  EXPECT_EQ(kStart + "\n", out.text());
}

TEST(FailedReadTest, InsideAWordEndsTheLine) {
  StringWordSource in("2 a b");
  in.failAtEnd(EIO);
  StringOutput out;
  const DialogueEnd end = runDialogue(in, out, MemoryBudget(1 << 20));
  EXPECT_EQ(EIO, end.readError);
  EXPECT_EQ(kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt + "\n",
            out.text());
}

// An output that fails after its first `failAfter` bytes.
class FailingOutput : public Output {
public:
  explicit FailingOutput(std::size_t failAfter) : Output(64), room(failAfter) {}
  long deliveries = 0;

protected:
  int deliver(const char* /*data*/, std::size_t size) override {
    ++deliveries;
    if (size > room) {
      return EPIPE;
    }
    room -= size;
    return 0;
  }

private:
  std::size_t room;
};

// Input in pieces of 100 bytes, counting the reads it was asked for.
class CountedInput : public WordSource {
public:
  explicit CountedInput(std::string text)
      : WordSource(kInputBytes), input(std::move(text)) {}
  std::size_t left() const { return input.size() - at; }

protected:
  Filled fill(char* into, std::size_t room) override {
    const std::size_t n = std::min({room, std::size_t{100}, left()});
    std::copy_n(input.data() + at, n, into);
    at += n;
    return {n, 0};
  }

private:
  std::string input;
  std::size_t at = 0;
};

// The first failed write ends the turns: nobody can see them any more.
TEST(FailedWriteTest, StopsTheTurnsAtOnce) {
  std::string input = "8\n";
  for (int i = 0; i < 100'000; ++i) {
    input += i % 3 == 0 ? "x " : "word ";
  }
  CountedInput in(input);
  FailingOutput out(200);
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
  const Result r = converse(input, 1 << 20);
  if (GetParam().separates) {
    EXPECT_EQ(kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                  report(66, "b, a, ") + kPrompt + "\n",
              r.output);
    return;
  }
  // The byte ends the number, then begins the first word.
  const std::string word = b + std::string("a") + b + b + "b" + b;
  EXPECT_EQ(kStart + "Error: the max stack size is not a number. Enter a "
                     "whole number from 0 to 32768.\n",
            r.output);
  EXPECT_EQ(kStart + created(3) + kPrompt + report(33, word + ", ") + kPrompt +
                "\n",
            converse(input.substr(1), 1 << 20).output);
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
  const std::string expected = modelDialogue(c.input, kBudget).output;
  const std::size_t at = expected.rfind(c.piece);
  ASSERT_NE(std::string::npos, at) << c.piece;
  for (std::size_t room = 0; room <= c.piece.size() + 1; ++room) {
    SCOPED_TRACE(std::to_string(room) + " bytes of room for the piece");
    StringWordSource in(c.input);
    StringOutput out(std::max<std::size_t>(at + room, 1));
    runDialogue(in, out, MemoryBudget(kBudget));
    EXPECT_EQ(expected, out.text());
  }
}

const std::string kLong(300, 'L');

std::string header(int percent) {
  return "printStack(" + std::to_string(percent) + "% full, top-down): ";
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
        PieceCase{{"NotANumber"},
                  "abc",
                  "Error: the max stack size is not a number. Enter a whole "
                  "number from 0 to 32768.\n"},
        PieceCase{{"OutOfRange"},
                  "99999999999",
                  "Error: the max stack size is out of range. Enter a whole "
                  "number from 0 to 32768.\n"},
        PieceCase{{"TooLarge"},
                  "5000000",
                  "Error: the max stack size is too large for this machine's "
                  "memory. Enter a whole number from 0 to 32768.\n"},
        PieceCase{{"FullWarning"}, "1 a", kFullWarning},
        PieceCase{{"FullError"}, "1 a b", kFullError},
        PieceCase{{"Apology"}, "1 x", kApology},
        PieceCase{{"EmptyReport"}, "1 a x", kEmpty},
        PieceCase{{"PoppedShort"}, "1 a x", "Popped a\n"},
        PieceCase{
            {"PoppedLong"}, "1 " + kLong + " x", "Popped " + kLong + "\n"},
        PieceCase{{"Prompt"}, "1", kPrompt}),
    caseName);

// However the input is cut into reads, the words are the same: a refill
// may fall anywhere, inside a word, inside white space or in the number.
TEST(PiecesTest, ReadsTheSameWords) {
  const std::string inputs[] = {"3 a\tbb \n\r\nx ccc", "-12",
                                "2\n" + std::string(100, 'w') + " x",
                                "1 " + std::string(41, 'w'), " 4   x  ab\xff "};
  for (const std::string& input : inputs) {
    const ModelRun expected = modelDialogue(input, 32 + 3 * 40);
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      SCOPED_TRACE(input + " in pieces of " + std::to_string(piece));
      const Result r = converse(input, 32 + 3 * 40, piece);
      EXPECT_EQ(expected.output, r.output);
      EXPECT_EQ(expected.outOfMemory, r.readError == ENOMEM);
    }
  }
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
      const ModelRun expected = modelDialogue(input, 1 << 16);
      const Result actual = converse(input, 1 << 16);
      EXPECT_EQ(expected.output, actual.output);
      EXPECT_EQ(expected.status, actual.status);
      EXPECT_EQ(expected.outOfMemory, actual.readError == ENOMEM);
      ++replayed;
    }
  }
  EXPECT_LT(0, replayed) << "no fuzz inputs found";
}

} // namespace
