#include "dialogue.h"

#include "dialogue_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

struct Result {
  std::string output;
  int status;
};

Result converse(const std::string& input, std::uint64_t memoryBytes) {
  std::istringstream in(input);
  std::ostringstream out;
  const int status = runDialogue(in, out, memoryBytes);
  return {out.str(), status};
}

struct MemoryCase {
  const char* name;
  std::string input;
  std::uint64_t memoryBytes;
  std::string expectedTail; // after the capacity prompt
  int expectedStatus;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoryLimitTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimitTest, CapacityAgainstMemory) {
  const MemoryCase& c = GetParam();
  const Result r = converse(c.input, c.memoryBytes);
  EXPECT_EQ("Stack of Strings\nEnter a max stack size: " + c.expectedTail,
            r.output);
  EXPECT_EQ(c.expectedStatus, r.status);
}

constexpr std::uint64_t kSlot = sizeof(std::string);
const std::string kPrompt = "Enter any string to push it,  or enter the "
                            "character 'x' to pop (then hit return):";

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimitTest,
    ::testing::Values(
        MemoryCase{"LargestThatFits", "100", 100 * kSlot,
                   "Creating stack of max size = 100\n" + kPrompt + "\n", 0},
        MemoryCase{"OneSlotTooMany", "101", 100 * kSlot + kSlot - 1,
                   "Error: the max stack size is too large for this machine's "
                   "memory. Enter a whole number from 0 to 100.\n",
                   1},
        MemoryCase{"NoMemoryStillTakesZero", "0", 0,
                   "Creating stack of max size = 0\n" + kPrompt + "\n", 0},
        MemoryCase{"DefaultCapacityIsCheckedToo", "", 9 * kSlot,
                   "Error: the max stack size is too large for this machine's "
                   "memory. Enter a whole number from 0 to 9.\n",
                   1},
        MemoryCase{"RangeNamesTheSmallerLimit", "abc", UINT64_MAX,
                   "Error: the max stack size is not a number. Enter a whole "
                   "number from 0 to 2147483647.\n",
                   1}),
    [](const auto& tested) { return std::string(tested.param.name); });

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
      ++replayed;
    }
  }
  EXPECT_LT(0, replayed) << "no fuzz inputs found";
}

} // namespace
