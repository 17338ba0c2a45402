#pragma once

// A stack beside the plainest account of it, the strings held: each report
// the stack writes is compared whole with the one the account gives.

#include "fakes.h"
#include "stack_array.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stack_of_strings {

// The report written from the plainest account of the stack: the strings
// held, top first.
inline std::string modelReport(std::int32_t maxSize,
                               const std::vector<std::string>& held) {
  if (held.empty()) {
    return kEmpty;
  }
  std::string entries;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    entries += *it;
    entries += ", ";
  }
  return report(static_cast<long long>(held.size()) * 100 / maxSize, entries);
}

// A stack beside its model, each report compared whole.
class ModelledStack {
public:
  explicit ModelledStack(std::int32_t slots,
                         std::size_t outputBytes = kBufferBytes,
                         StackArray::GrowthRule rule = {})
      : out(outputBytes), stack(slots, out, std::move(rule)), maxSize(slots) {}

  void push(const std::string& s) {
    stack.push(s);
    if (static_cast<std::int32_t>(held.size()) < maxSize) {
      held.push_back(s);
    }
  }
  void pop() {
    EXPECT_EQ(held.back(), stack.pop());
    held.pop_back();
  }
  bool releaseReportCache() { return stack.releaseReportCache(); }
  [[nodiscard]] std::size_t size() const { return held.size(); }
  [[nodiscard]] StackCost cost() const { return stack.cost(); }

  void expectReport(const std::string& when) {
    SCOPED_TRACE("report " + when);
    out.take();
    stack.printStack();
    const std::string actual = out.take();
    const std::string expected = modelReport(maxSize, held);
    ASSERT_EQ(expected.size(), actual.size());
    const auto differ =
        std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_TRUE(differ.first == expected.end())
        << "first difference at byte " << differ.first - expected.begin();
  }

private:
  StringOutput out;
  StackArray stack;
  std::int32_t maxSize;
  std::vector<std::string> held;
};

} // namespace stack_of_strings
