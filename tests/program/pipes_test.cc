// Whole conversations with the program through pipes, compared byte for
// byte: the worked example, the dialogue's edges, and bulk runs.
#include "case_name.h"
#include "dialogue_model.h"
#include "launch.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <string>

namespace stack_of_strings {
namespace {

struct PipeCase : Named {
  std::string input;
  std::string expected;
  int status;
};

// Names the case in test listings instead of dumping its bytes.
class PipeDialogueTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeDialogueTest, WholeOutput) {
  const PipeCase& c = GetParam();
  const Outcome r = runWithInput(c.input);
  EXPECT_EQ(c.expected, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(c.status, r.status);
}

const std::string kNul("a\0b", 3);

INSTANTIATE_TEST_SUITE_P(
    Conversations, PipeDialogueTest,
    ::testing::Values(
        PipeCase{{"WorkedExample"},
                 "2\na\nb\nc\nx\nx\nx\n",
                 kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt +
                     kFullWarning + report(100, "b, a, ") + kPrompt +
                     kFullError + report(100, "b, a, ") + kPrompt +
                     popped("b") + report(50, "a, ") + kPrompt + popped("a") +
                     kEmpty + kPrompt + kApology + kEmpty + kPrompt + "\n",
                 0},
        PipeCase{{"NulAndNonUtf8BytesRoundTrip"},
                 "2\n" + kNul + " \xff\xfe\x80\nx\n",
                 kStart + created(2) + kPrompt + report(50, kNul + ", ") +
                     kPrompt + kFullWarning +
                     report(100, "\xff\xfe\x80, " + kNul + ", ") + kPrompt +
                     popped("\xff\xfe\x80") + report(50, kNul + ", ") +
                     kPrompt + "\n",
                 0},
        PipeCase{{"EndOfInputInsideWordTakesWord"},
                 "2\nab",
                 kStart + created(2) + kPrompt + report(50, "ab, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{{"EndOfInputAfterCapacity"},
                 "4",
                 kStart + created(4) + kPrompt + "\n",
                 0},
        PipeCase{{"NoInputKeepsDefaultCapacity"},
                 "",
                 kStart + created(10) + kPrompt + "\n",
                 0},
        PipeCase{{"OnlyWhiteSpaceKeepsDefaultCapacity"},
                 " \n\t\r\n",
                 kStart + created(10) + kPrompt + "\n",
                 0}),

    caseName);

TEST(PipeBulkTest, MillionTurnsMatchModel) {
  std::string input = "16\n";
  const char* words[] = {"x", "a", "bb", "x", "ccc", "dddd"};
  for (int i = 0; i < 1'000'000; ++i) {
    input += words[i % 6];
    input += i % 7 == 0 ? "\n" : " ";
  }
  Launch how;
  how.input = input;
  const Outcome r = launch(how);
  const Transcript expected = modelDialogue(input);
  EXPECT_EQ(expected.output.size(), r.out.size());
  EXPECT_TRUE(expected.output == r.out) << "outputs differ";
  EXPECT_EQ(0, r.status);
}

TEST(PipeBulkTest, FiftyMegabyteWordRoundTrips) {
  std::string word;
  word.resize(50'000'000, 'w');
  for (std::size_t i = 0; i < word.size(); i += 4099) {
    word[i] = static_cast<char>('a' + i % 26);
  }
  Launch how;
  how.input = "1\n" + word + "\nx\n";
  const Outcome r = launch(how);
  const std::string expected = kStart + created(1) + kPrompt + kFullWarning +
                               report(100, word + ", ") + kPrompt +
                               popped(word) + kEmpty + kPrompt + "\n";
  EXPECT_TRUE(expected == r.out) << "outputs differ";
  EXPECT_EQ(0, r.status);
}

// Someone else may have left the descriptors non-blocking; the program
// waits for them instead of failing with EAGAIN.
TEST(PipeBulkTest, NonBlockingPipesAreWaitedFor) {
  Launch how;
  how.input = "8\n";
  for (int i = 0; i < 100'000; ++i) {
    how.input += i % 3 == 0 ? "x " : "word ";
  }
  how.nonBlocking = true;
  const Outcome r = launch(how);
  EXPECT_TRUE(modelDialogue(how.input).output == r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

} // namespace
} // namespace stack_of_strings
