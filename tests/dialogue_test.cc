#include "dialogue.h"

#include "dialogue_model.h"
#include "stack_array.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace {

struct Result {
  std::string output;
  int status = 1;
  bool outOfMemory = false;
};

Result converse(const std::string& input, std::uint64_t memoryBytes) {
  std::istringstream in(input);
  std::ostringstream out;
  Result r;
  try {
    r.status = runDialogue(in, out, memoryBytes);
  } catch (const std::bad_alloc&) {
    r.outOfMemory = true;
  }
  r.output = out.str();
  return r;
}

// The dialogue refuses exactly the capacities the stack says do not fit.
struct MemoryCase {
  const char* name;
  std::uint64_t memoryBytes;
  std::string capacity; // typed at the prompt; "N" is the largest that fits
  bool accepted;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoryLimitTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimitTest, CapacityAgainstMemory) {
  const MemoryCase& c = GetParam();
  const std::int32_t largest = StackArray::largestCapacity(c.memoryBytes);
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
    ::testing::Values(MemoryCase{"LargestThatFits", 3'210, "N", true},
                      MemoryCase{"OneMoreIsRefused", 3'210, "N+1", false},
                      MemoryCase{"NoMemoryStillTakesZero", 0, "0", true},
                      MemoryCase{"DefaultCapacityIsCheckedToo", 100, "", false},
                      MemoryCase{"DefaultCapacityWhenItFits", 1 << 16, "",
                                 true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CapacityTest, RangeNamesTheSmallerLimit) {
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: Error: the max stack "
            "size is not a number. Enter a whole number from 0 to "
            "2147483647.\n",
            converse("abc", UINT64_MAX).output);
}

// A capacity the dialogue cannot take is refused with one line that says
// why and names the sizes it can take: 32768 slots fit in 1 MiB.
struct RefusalCase {
  const char* name;
  std::string input;
  std::string why;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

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
        RefusalCase{"NotANumber", "abc\n2\n", "is not a number"},
        RefusalCase{"LonePlus", "+\n", "is not a number"},
        RefusalCase{"LoneMinus", "-", "is not a number"},
        RefusalCase{"PopWordAsCapacity", "x\n", "is not a number"},
        RefusalCase{"AboveInt32", "2147483648\n", "is out of range"},
        RefusalCase{"BelowInt32", "-2147483649\n", "is out of range"},
        RefusalCase{"FarAboveInt64", "99999999999999999999999\n",
                    "is out of range"},
        RefusalCase{"Negative", "-1\na\n", "is negative"},
        RefusalCase{"LowestInt32", "-2147483648\n", "is negative"},
        RefusalCase{"LargestInt", "2147483647\n", kTooLarge},
        RefusalCase{"OneSlotMoreThanFits", "32769", kTooLarge}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The largest size the refusal names is one that works, and quickly.
TEST(CapacityTest, LargestNamedSizeIsCreatedAtOnce) {
  constexpr std::uint64_t kBudget = 64 << 20;
  const std::int32_t largest = StackArray::largestCapacity(kBudget);
  const auto started = std::chrono::steady_clock::now();
  const Result r = converse(std::to_string(largest) + " a", kBudget);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - started;
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Creating stack of max size = " +
                                             std::to_string(largest) + "\n"));
  EXPECT_LT(took.count(), 1.0);
}

// Words share the budget with the slots: with one slot and 160 bytes left,
// text of up to 40 bytes may be held or read at once (each byte counts four
// times), and a word that would pass that is a read error before it grows.
// A word that fits in a string's own storage needs no memory at all.
struct TextCase {
  const char* name;
  std::uint64_t forText;
  std::string words;
  bool outOfMemory;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TextBudgetTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextBudgetTest, WordsWithinWhatIsLeft) {
  const TextCase& c = GetParam();
  const std::uint64_t budget = sizeof(std::string) + c.forText;
  const Result r = converse("1 " + c.words, budget);
  EXPECT_EQ(c.outOfMemory, r.outOfMemory);
  EXPECT_EQ(modelDialogue("1 " + c.words, budget).output, r.output);
}

std::string bytes(std::size_t n) {
  return std::string(n, 'w');
}

const std::size_t kInline = std::string().capacity();

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBudgetTest,
    ::testing::Values(TextCase{"WordThatFits", 160, bytes(40), false},
                      TextCase{"OneByteMore", 160, bytes(41), true},
                      TextCase{"HeldTextCounts", 160,
                               bytes(20) + " " + bytes(21), true},
                      TextCase{"PoppedSlotKeepsItsText", 160,
                               bytes(20) + " x " + bytes(21), true},
                      TextCase{"OverwrittenSlotGivesItBack", 160,
                               bytes(40) + " x a x " + bytes(39), false},
                      TextCase{"ShortWordsNeedNoMemory", 0,
                               bytes(kInline) + " x " + bytes(kInline), false},
                      TextCase{"LongerOnesDo", 0, bytes(kInline + 1), true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TextBudgetTest, ReadErrorEndsThePromptsLine) {
  const Result r = converse("1 " + bytes(41), sizeof(std::string) + 160);
  EXPECT_TRUE(r.outOfMemory);
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: Creating stack of max "
            "size = 1\n" +
                kPrompt + "\n",
            r.output);
}

// A stream buffer whose reads fail once the text it was given runs out.
class FailingInput : public std::stringbuf {
public:
  explicit FailingInput(const std::string& text) : std::stringbuf(text) {}

protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    throw std::system_error(EIO, std::generic_category(), "read");
  }
};

// A read that fails is not the end of the input: the run ends with it, the
// line in progress ended first, and no stack is made for a size never read.
TEST(FailedReadTest, BeforeAnySizeNoStackIsCreated) {
  FailingInput failing("  ");
  std::istream in(&failing);
  std::ostringstream out;
  EXPECT_THROW(runDialogue(in, out, 1 << 20), std::system_error);
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: \n", out.str());
}

TEST(FailedReadTest, InsideAWordEndsTheLine) {
  FailingInput failing("2 a b");
  std::istream in(&failing);
  std::ostringstream out;
  EXPECT_THROW(runDialogue(in, out, 1 << 20), std::system_error);
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: Creating stack of max "
            "size = 2\n" +
                kPrompt + "printStack(50% full, top-down): a, \n" + kPrompt +
                "\n",
            out.str());
}

// Words are separated by exactly the white space of the "C" locale: space,
// tab, newline, vertical tab, form feed and carriage return, alone or in
// runs, before the size too. Every other byte, NUL and 0xA0 among them,
// belongs to a word.
struct ByteCase {
  const char* name;
  char byte;
  bool separates;
};

void PrintTo(const ByteCase& c, std::ostream* os) {
  *os << c.name;
}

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
    ::testing::Values(ByteCase{"Space", ' ', true}, ByteCase{"Tab", '\t', true},
                      ByteCase{"Newline", '\n', true},
                      ByteCase{"VerticalTab", '\v', true},
                      ByteCase{"FormFeed", '\f', true},
                      ByteCase{"CarriageReturn", '\r', true},
                      ByteCase{"Nul", '\0', false},
                      ByteCase{"FileSeparator", '\x1c', false},
                      ByteCase{"NoBreakSpace", '\xa0', false},
                      ByteCase{"Delete", '\x7f', false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A stream buffer without a get area, which hands its input over one
// character at a time, as the standard allows.
class OneByOne : public std::streambuf {
public:
  explicit OneByOne(std::string text) : input(std::move(text)) {}

protected:
  int_type underflow() override {
    return at < input.size() ? traits_type::to_int_type(input[at])
                             : traits_type::eof();
  }
  int_type uflow() override {
    const int_type c = underflow();
    if (at < input.size()) {
      ++at;
    }
    return c;
  }

private:
  std::string input;
  std::size_t at = 0;
};

// Words are read the same from such a buffer as from one that reads ahead,
// and the budget holds there too.
TEST(UnbufferedInputTest, ReadsTheSameWords) {
  for (const std::string& input :
       {std::string("3 a\tbb \n\r\nx ccc"), "2\n" + std::string(100, 'w'),
        std::string("1 ") + std::string(41, 'w')}) {
    SCOPED_TRACE(input);
    OneByOne buf(input);
    std::istream in(&buf);
    std::ostringstream out;
    bool outOfMemory = false;
    try {
      runDialogue(in, out, sizeof(std::string) + 160);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    const ModelRun expected = modelDialogue(input, sizeof(std::string) + 160);
    EXPECT_EQ(expected.output, out.str());
    EXPECT_EQ(expected.outOfMemory, outOfMemory);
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
      EXPECT_EQ(expected.outOfMemory, actual.outOfMemory);
      ++replayed;
    }
  }
  EXPECT_LT(0, replayed) << "no fuzz inputs found";
}

} // namespace
