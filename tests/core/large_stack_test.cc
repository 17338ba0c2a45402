// A stack whose size past 32 bits runs alone, for the memory it takes.
#include "stack_array.h"

#include "fakes.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace stack_of_strings {
namespace {

// 21474837 strings times 100 no longer fits in 32 bits.
TEST(ManySlotsTest, PercentageOfAFullStackPastThirtyTwoBits) {
  constexpr std::int32_t kMaxSize = 21'474'837;
  StringOutput out;
  StackArray stack(kMaxSize, out);
  for (std::int32_t i = 0; i < kMaxSize; ++i) {
    stack.push("");
  }
  out.take();
  stack.printStack();
  std::string entries;
  for (std::int32_t i = 0; i < kMaxSize; ++i) {
    entries += ", ";
  }
  const std::string actual = out.take();
  EXPECT_TRUE(report(100, entries) == actual) << actual.substr(0, 40);
}

} // namespace
} // namespace stack_of_strings
