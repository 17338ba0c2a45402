// A whole run in process (run.h), on a platform a test makes up: what each
// command and each end of the dialogue leaves on the streams and in the
// exit status, and the run's budget.
#include "run.h"

#include "case_name.h"
#include "command_line.h"
#include "fakes.h"
#include "memory_rule.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stack_of_strings {
namespace {

// Output that keeps what it is handed in a string of the test's, which
// outlives it: the run ends the outputs its platform makes.
class IntoString final : public Output {
public:
  explicit IntoString(std::string& into, Buffering mode)
      : Output(kBufferBytes, mode), kept(into) {}
  ~IntoString() override { flush(); }
  IntoString(const IntoString&) = delete;
  IntoString& operator=(const IntoString&) = delete;
  IntoString(IntoString&&) = delete;
  IntoString& operator=(IntoString&&) = delete;

protected:
  int deliver(const char* data, std::size_t size) override {
    kept.append(data, size);
    return 0;
  }

private:
  std::string& kept;
};

// A platform of the test's making: standard input is `input`, which fails
// with `readError` at its end where that is set; standard output is kept
// in `shown`, or fails where `outputFails`; the memory is `facts`. It
// counts what the run asked of it.
class FakePlatform final : public Platform {
public:
  void sayOnStandardError(std::string_view line) override { err += line; }
  std::unique_ptr<Output> standardOutput(Buffering buffering) override {
    ++outputs;
    if (outputFails) {
      return std::make_unique<FailingOutput>(0);
    }
    return std::make_unique<IntoString>(shown, buffering);
  }
  Streams standardStreams(Buffering buffering) override {
    std::unique_ptr<Output> out = standardOutput(buffering);
    auto in = std::make_unique<PieceInput>(input, out.get());
    in->failAtEnd(readError);
    return {std::move(out), std::move(in)};
  }
  std::optional<RunEnd> streamsUnfit() override { return unfit; }
  MemoryFacts memoryFacts() override {
    ++measured;
    return facts;
  }
  [[nodiscard]] HelpNotes helpNotes() const override {
    return {"the end", "the manual"};
  }

  std::string input;
  int readError = 0;
  bool outputFails = false;
  std::optional<RunEnd> unfit;
  MemoryFacts facts;
  std::string shown;
  std::string err;
  int outputs = 0;
  int measured = 0;
};

int run(const std::vector<const char*>& arguments, FakePlatform& platform) {
  std::vector<const char*> argv{"stack-of-strings"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runOnPlatform(static_cast<int>(argv.size()), argv.data(), platform,
                       Buffering::Full);
}

TEST(RunTest, HelpAndVersionAreShownAndNothingIsRead) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    FakePlatform platform;
    EXPECT_EQ(0, run({option}, platform));
    EXPECT_EQ(option == std::string("--help") ? helpText(platform.helpNotes())
                                              : std::string(versionText()),
              platform.shown);
    EXPECT_EQ("", platform.err);
    EXPECT_EQ(0, platform.measured);
  }
}

TEST(RunTest, HelpThatCannotBeWrittenIsAWriteError) {
  FakePlatform platform;
  platform.outputFails = true;
  EXPECT_EQ(1, run({"--help"}, platform));
  EXPECT_EQ(errorLine("write error", EPIPE), platform.err);
}

TEST(RunTest, ARefusedArgumentIsStatusTwoAndNothingIsRead) {
  FakePlatform platform;
  EXPECT_EQ(2, run({"--bogus"}, platform));
  EXPECT_EQ(tryHelp("unrecognized option '--bogus'"), platform.err);
  EXPECT_EQ(0, platform.measured + platform.outputs);
}

// Streams the dialogue cannot run on end the run before it, with their
// reason: the input that is the output, or the error that kept the two
// from being told apart.
TEST(RunTest, UnfitStreamsAreRefusedBeforeTheDialogue) {
  const struct {
    RunEnd unfit;
    std::string err;
  } cases[] = {
      {{RunEnd::How::InputIsOutput},
       "stack-of-strings: input file is output file\n"},
      {{RunEnd::How::ReadFailed, EOVERFLOW},
       errorLine("read error", EOVERFLOW)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    FakePlatform platform;
    platform.unfit = c.unfit;
    EXPECT_EQ(1, run({}, platform));
    EXPECT_EQ(c.err, platform.err);
    EXPECT_EQ(0, platform.measured + platform.outputs);
  }
}

// The dialogue runs on the platform's streams within what it measured,
// and each way it ends is the run's status and line.
struct DialogueCase : Named {
  std::string input;
  int readError;
  bool outputFails;
  std::uint64_t memory; // what the platform measures as available
  std::string shown;
  std::string err;
  int status;
};

class RunDialogueTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(RunDialogueTest, EndsAsTheDialogueDoes) {
  const DialogueCase& c = GetParam();
  FakePlatform platform;
  platform.input = c.input;
  platform.readError = c.readError;
  platform.outputFails = c.outputFails;
  platform.facts.bounds = {{c.memory}};
  platform.facts.pageBytes = kSmallPage;
  EXPECT_EQ(c.status, run({"--"}, platform));
  EXPECT_EQ(1, platform.measured);
  EXPECT_EQ(c.shown, platform.shown);
  EXPECT_EQ(c.err, platform.err);
}

constexpr std::uint64_t kPlenty = 1ULL << 40;
// What the buffers leave for the stack: room for 100 slots.
const std::uint64_t kHundredSlots =
    2 * 65536ULL + kStackOwnBytes + 100 * slotBytes();

INSTANTIATE_TEST_SUITE_P(
    Ends, RunDialogueTest,
    ::testing::Values(DialogueCase{{"InputEnded"},
                                   "2 a x",
                                   0,
                                   false,
                                   kPlenty,
                                   pushedAndPopped(),
                                   "",
                                   0},
                      DialogueCase{{"ReadFailed"},
                                   "2 a ",
                                   EIO,
                                   false,
                                   kPlenty,
                                   kStart + created(2) + kPrompt +
                                       report(50, "a, ") + kPrompt + "\n",
                                   errorLine("read error", EIO),
                                   1},
                      DialogueCase{{"OutputFailed"},
                                   "2 a x",
                                   0,
                                   true,
                                   kPlenty,
                                   "",
                                   errorLine("write error", EPIPE),
                                   1},
                      DialogueCase{{"SizeWithinWhatWasMeasured"},
                                   "100",
                                   0,
                                   false,
                                   kHundredSlots,
                                   kStart + created(100) + kPrompt + "\n",
                                   "",
                                   0},
                      DialogueCase{{"SizePastWhatWasMeasured"},
                                   "101",
                                   0,
                                   false,
                                   kHundredSlots,
                                   kStart + refusal(kTooLarge, 100),
                                   "",
                                   1}),
    caseName);

// The budget is measured before the run makes its two buffers of 64 KiB,
// and names sizes only in what they leave: where a limit leaves 4 MiB,
// whole slots after the stack's own 64 KiB.
TEST(RunBudgetTest, NamesSizesOnlyInWhatTheBuffersLeave) {
  MemoryFacts facts;
  facts.bounds = {{1ULL << 40}, {4ULL << 20}};
  facts.pageBytes = kSmallPage;
  EXPECT_EQ(largestMaxSizeFor((4 << 20) - 2 * 65536),
            runBudget(facts).largestMaxSize());
  // In pages of 64 KiB, what the stack takes for its own is larger.
  facts.pageBytes = 65536;
  EXPECT_EQ(largestMaxSizeFor((4 << 20) - 2 * 65536, 65536),
            runBudget(facts).largestMaxSize());
}

} // namespace
} // namespace stack_of_strings
