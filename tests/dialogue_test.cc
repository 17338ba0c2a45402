#include "dialogue.h"

#include "dialogue_model.h"
#include "stack_array.h"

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

const std::string kPrompt = "Enter any string to push it,  or enter the "
                            "character 'x' to pop (then hit return):";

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
