// A whole run in process (run.h), on a platform a test makes up: what each
// command and each end of the dialogue leaves on the streams and in the
// exit status, and the run's budget.
#include "run.h"

#include "case_name.h"
#include "command_line.h"
#include "memory_rule.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// A platform that says what the run asked of it.
class FakePlatform final : public Platform {
public:
  void sayOnStandardError(std::string_view line) override { err += line; }
  RunEnd show(std::string_view text, Buffering /*buffering*/) override {
    shown += text;
    return showEnds;
  }
  std::optional<RunEnd> streamsUnfit() override { return unfit; }
  MemoryFacts memoryFacts() override {
    ++measured;
    return {};
  }
  RunEnd converse(const MemoryBudget& /*budget*/,
                  Buffering /*buffering*/) override {
    ++conversations;
    return dialogueEnds;
  }

  RunEnd showEnds{RunEnd::How::InputEnded};
  RunEnd dialogueEnds{RunEnd::How::InputEnded};
  std::optional<RunEnd> unfit;
  std::string shown;
  std::string err;
  int measured = 0;
  int conversations = 0;
};

int run(const std::vector<const char*>& arguments, FakePlatform& platform) {
  std::vector<const char*> argv{"stack-of-strings"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(static_cast<int>(argv.size()), argv.data(), platform,
                    Buffering::Full);
}

TEST(RunTest, HelpAndVersionAreShownAndNothingIsRead) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    FakePlatform platform;
    EXPECT_EQ(0, run({option}, platform));
    EXPECT_EQ(option == std::string("--help") ? helpText() : versionText(),
              platform.shown);
    EXPECT_EQ("", platform.err);
    EXPECT_EQ(0, platform.measured + platform.conversations);
  }
}

TEST(RunTest, HelpThatCannotBeWrittenIsAWriteError) {
  FakePlatform platform;
  platform.showEnds = {RunEnd::How::OutputFailed, ENOSPC};
  EXPECT_EQ(1, run({"--help"}, platform));
  EXPECT_EQ(errorLine("write error", ENOSPC), platform.err);
}

TEST(RunTest, ARefusedArgumentIsStatusTwoAndNothingIsRead) {
  FakePlatform platform;
  EXPECT_EQ(2, run({"--bogus"}, platform));
  EXPECT_EQ(tryHelp("unrecognized option '--bogus'"), platform.err);
  EXPECT_EQ(0, platform.measured + platform.conversations);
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
    EXPECT_EQ(0, platform.measured + platform.conversations);
  }
}

TEST(RunTest, TheDialoguesEndIsTheRunsEnd) {
  FakePlatform platform;
  platform.dialogueEnds = {RunEnd::How::ReadFailed, EIO};
  EXPECT_EQ(1, run({"--"}, platform));
  EXPECT_EQ(1, platform.measured);
  EXPECT_EQ(1, platform.conversations);
  EXPECT_EQ(errorLine("read error", EIO), platform.err);
}

// The budget is measured before the run makes its two buffers of 64 KiB,
// and names sizes only in what they leave: under an address-space limit
// that leaves 4 MiB beside what is mapped, whole slots after the stack's
// own 64 KiB.
TEST(RunBudgetTest, NamesSizesOnlyInWhatTheBuffersLeave) {
  MemoryFacts facts;
  facts.available = 1ULL << 40;
  facts.addressSpaceLimit = (6ULL << 20) + (4ULL << 20);
  facts.mapped = 6ULL << 20;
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
