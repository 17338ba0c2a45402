// The program under address-space and data limits and in small memory
// cgroups: it names what fits, fills it, and ends with one line, never by
// a signal.
#include "case_name.h"
#include "launch.h"
#include "machine.h"
#include "memory_cgroup.h"
#include "memory_rule.h"
#include "skips.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// The lowest limit under which the program gets going: below it, the
// dynamic loader fails (status 127), or for a static program the kernel
// cannot finish the exec and kills it, before it writes anything.
std::uint64_t lowestRunnable(Limit limit) {
  std::uint64_t low = 64 << 10;
  std::uint64_t high = 256 << 20;
  while (high - low > 4096) {
    const std::uint64_t mid = (low + high) / 2;
    Launch how;
    how.arguments = {"--version"};
    how.limit(limit, mid);
    const Outcome r = launch(how);
    const bool ran =
        r.status != 127 && (r.signal == 0 || !r.out.empty() || !r.err.empty());
    (ran ? high : low) = mid;
  }
  return high;
}

// Under the tightest address-space and data limits the program runs at
// all, and a megabyte above them, whatever allocation fails ends the run
// with one line, never by a signal; and the size a refusal names is
// created, one more refused.
struct TightCase : Named {
  Limit limit; // AddressSpace or Data
};

class TightLimitTest : public ::testing::TestWithParam<TightCase> {
protected:
  void SetUp() override {
    SKIP_WHERE_UNCHECKED(Subject::Limits);
    lowest = lowestRunnable(GetParam().limit);
  }

  [[nodiscard]] Launch under(std::uint64_t limit) const {
    Launch how;
    how.limit(GetParam().limit, limit);
    return how;
  }

  std::uint64_t lowest = 0;
};

TEST_P(TightLimitTest, NeverEndsByASignal) {
  const std::string allowed[] = {"", "stack-of-strings: memory exhausted\n",
                                 errorLine("read error", ENOMEM)};
  for (std::uint64_t limit = lowest; limit <= lowest + (1 << 20);
       limit += 8192) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"}}) {
      Launch how = under(limit);
      how.arguments = arguments;
      how.input = "3\na b x\n";
      const Outcome r = launch(how);
      SCOPED_TRACE("limit " + std::to_string(limit) + ", " +
                   std::to_string(arguments.size()) + " arguments");
      ASSERT_EQ(0, r.signal) << r.err;
      EXPECT_GE(1, r.status) << r.err;
      EXPECT_NE(std::end(allowed),
                std::find(std::begin(allowed), std::end(allowed), r.err))
          << r.err;
    }
  }
}

TEST_P(TightLimitTest, SizeNamedIsCreated) {
  // Where the sizes named are a few thousand at most, which the stack
  // reserves in the heap rather than in a mapping of its own.
  const std::uint64_t from = lowest + (256 << 10);
  for (std::uint64_t limit = from; limit < from + (512 << 10); limit += 8192) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Launch how = under(limit);
    how.input = "2147483647\n";
    const long long named = namedLargest(launch(how).out);
    ASSERT_LE(0, named);
    how.input = std::to_string(named) + "\na b x\n";
    const Outcome created = launch(how);
    EXPECT_EQ("", created.err);
    EXPECT_EQ(0, created.status) << "a size named that was not created";
    const long long beyond = GetParam().limit == Limit::AddressSpace
                                 ? named + mappedShiftSlots()
                                 : named + 1;
    how.input = std::to_string(beyond) + "\n";
    EXPECT_EQ(kStart + refusal(kTooLarge, named), launch(how).out);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, TightLimitTest,
                         ::testing::Values(TightCase{{"AddressSpace"},
                                                     Limit::AddressSpace},
                                           TightCase{{"Data"}, Limit::Data}),
                         caseName);

// A stack of the largest size named, filled to the top with the shortest
// words and with the longest that live in their slots, is never killed
// and never refused a word: in a memory cgroup and under address-space
// and data limits.
struct FillCase : Named {
  Bound bound;
  std::size_t wordBytes;
};

class FullStackTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FullStackTest, FillsToTheTop) {
  constexpr std::uint64_t kLimit = 64 << 20;
  const FillCase& c = GetParam();
  SKIP_WHERE_UNCHECKED(subjectOf(c.bound));
  const MemoryCgroup group{kLimit};
  Launch how;
  if (const std::string why = boundTo(how, c.bound, kLimit, group);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string line = std::string(c.wordBytes, 'w') + "\n";
  Launch ask = how;
  ask.input = "2147483647\n";
  const long long named = namedLargest(launch(ask).out);
  ASSERT_LT(0, named);
  Launch fill = how;
  fill.input = filling(named, line, named);
  fill.writeTo("/dev/null");
  fill.stuckSeconds = 20;
  const Outcome r = launch(fill);
  EXPECT_EQ(0, r.signal) << "killed";
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status) << "refused, or a word refused";
  std::cout << "[ measured ] " << named << " slots, peak " << r.peakKib * 1024
            << " bytes of " << kLimit << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FullStackTest,
    ::testing::Values(
        FillCase{{"CgroupOneByteWords"}, Bound::Cgroup, 1},
        FillCase{{"CgroupLongestInlineWords"}, Bound::Cgroup, inlineBytes()},
        FillCase{{"AddressSpaceOneByteWords"}, Bound::AddressSpace, 1},
        FillCase{{"AddressSpaceLongestInlineWords"},
                 Bound::AddressSpace,
                 inlineBytes()},
        FillCase{{"DataLongestInlineWords"}, Bound::Data, inlineBytes()}),
    caseName);

// Under an address-space limit the budget is what the limit leaves. A word
// that would outgrow its share is refused by the program's own rule, while
// the allocations it would need could still be had, and it never takes
// more than its share: a third of the budget, twice over while it grows.
struct SpaceCase : Named {
  std::uint64_t limit;
};

class AddressSpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(AddressSpaceTest, WordOverItsShareIsRefusedByTheBudget) {
  SKIP_WHERE_UNCHECKED(Subject::Limits);
  const std::uint64_t limit = GetParam().limit;
  Launch how;
  how.limit(Limit::AddressSpace, limit);
  how.input = "2\na\n";
  how.input.resize(100'000'000, 'w');
  const Outcome r = launch(how);
  EXPECT_EQ(kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt + "\n",
            r.out);
  EXPECT_EQ(errorLine("read error", ENOMEM), r.err);
  EXPECT_EQ(1, r.status);
  const std::uint64_t peak = static_cast<std::uint64_t>(r.peakKib) * 1024;
  EXPECT_GE(limit / 3 * 2 + (16 << 20), peak) << "more than its share";
  EXPECT_LE(limit / 4, peak) << "it did not grow to its share";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, AddressSpaceTest,
    ::testing::Values(SpaceCase{{"SixtyFourMiB"}, 64 << 20},
                      SpaceCase{{"TwoHundredFiftySixMiB"}, 256ULL << 20}),
    caseName);

// The limits that count are the soft ones, which the kernel enforces: with
// the soft limit at 256 MiB and the hard one at none, the largest size is
// what 256 MiB leaves, and what the program maps already is less.
struct SoftLimitCase : Named {
  Limit limit; // AddressSpace or Data
};

class SoftLimitTest : public ::testing::TestWithParam<SoftLimitCase> {};

TEST_P(SoftLimitTest, NamesWhatTheSoftLimitLeaves) {
  SKIP_WHERE_UNCHECKED(Subject::Limits);
  constexpr std::uint64_t kLimit = 256 << 20;
  Launch how;
  how.limit(GetParam().limit, kLimit);
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  EXPECT_GE(namedFor(kLimit), named);
  EXPECT_LE(namedFor(kLimit - (64 << 20)), named);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SoftLimitTest,
    ::testing::Values(SoftLimitCase{{"AddressSpace"}, Limit::AddressSpace},
                      SoftLimitCase{{"Data"}, Limit::Data}),
    caseName);

} // namespace
} // namespace stack_of_strings
