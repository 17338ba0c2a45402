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
  bool inputIsOutput() override { return sameFile; }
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
  bool sameFile = false;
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

TEST(RunTest, InputThatIsOutputIsRefusedBeforeTheDialogue) {
  FakePlatform platform;
  platform.sameFile = true;
  EXPECT_EQ(1, run({}, platform));
  EXPECT_EQ("stack-of-strings: input file is output file\n", platform.err);
  EXPECT_EQ(0, platform.conversations);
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
}

} // namespace
} // namespace stack_of_strings
