// Runs that take most of the machine's memory or its address space, or
// measure what is free: they run alone, one at a time, so that none sees
// another's memory as taken.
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
#include <string>
#include <sys/personality.h>
#include <unistd.h>

namespace stack_of_strings {
namespace {

TEST(PipeBulkTest, TenMillionSlotsAreReserved) {
  const Outcome r = runWithInput("10000000\na\n");
  EXPECT_EQ(kStart + created(10'000'000) + kPrompt + report(0, "a, ") +
                kPrompt + "\n",
            r.out);
  EXPECT_EQ(0, r.status);
}

// The largest size is what the memory available at start-up can hold,
// which moves while other programs run: the number named must lie between
// what is free and the machine's physical memory, or where the run's
// memory cgroup allows less, between the room it leaves and its limit.
TEST(PipeBulkTest, CapacityBeyondAvailableMemoryRefusedAtOnce) {
  SKIP_WHERE_UNCHECKED(Subject::Sizes);
  const CgroupRoom cgroup = ownCgroupRoom();
  const std::uint64_t most = std::min(physicalMemory(), cgroup.limit);
  const long long tooMany = namedFor(most / 10 * 11);
  if (tooMany == namedFor(UINT64_MAX)) {
    GTEST_SKIP() << "every capacity there is room for fits in this run's "
                    "memory";
  }
  const std::uint64_t before = std::min(freeMemory(), ownCgroupRoom().room);
  const Outcome r = runWithInput(std::to_string(tooMany) + "\n");
  const std::uint64_t after = std::min(freeMemory(), ownCgroupRoom().room);
  const long long named = namedLargest(r.out);
  // Where a cgroup bounds the run, the size named leaves out a charge
  // batch for each processor.
  const std::uint64_t batches = chargeBatches();
  const std::uint64_t least = std::min(before, after) / 10 * 9;
  EXPECT_LE(namedFor(least > batches ? least - batches : 0), named);
  EXPECT_GE(namedFor(most), named);
  EXPECT_EQ(1, r.status);
}

// Under an address-space or a data limit, from a few MiB to a few GiB, the
// largest size a refusal names is created, and one more is refused with a
// line that names it: what the program makes besides the stack is made
// before it measures, and the stack's own is counted.
struct NamedSizeCase : Named {
  Limit limit; // AddressSpace or Data
  std::uint64_t bytes;
};

class NamedSizeTest : public ::testing::TestWithParam<NamedSizeCase> {};

TEST_P(NamedSizeTest, IsCreatedAndOneMoreIsNot) {
  SKIP_WHERE_UNCHECKED(Subject::Limits);
  // Where the memory free to the run at the start, of its cgroup or of the
  // machine, is not well past the limit, that memory may bound the size
  // named instead: what is free with the cache that can be given back at
  // once. Making a large stack takes back more of the cache than that, so
  // a larger size may fit afterwards, and only one past all the limit
  // could hold is sure to be refused, with a line that names what fits by
  // then.
  const bool memoryMayBound =
      std::min(freeMemory(), ownCgroupRoom().room) / 2 < GetParam().bytes;
  Launch how;
  how.limit(GetParam().limit, GetParam().bytes);
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  ASSERT_LT(0, named);
  how.input = std::to_string(named) + "\na\n";
  how.stuckSeconds = 15; // four GiB of slots take seconds to make, silently
  const Outcome created = launch(how);
  EXPECT_EQ(kStart + stack_of_strings::created(named) + kPrompt +
                report(100 / named, "a, ") + kPrompt + "\n",
            created.out);
  EXPECT_EQ(0, created.status);
  const long long beyond = memoryMayBound ? namedFor(GetParam().bytes) + 1
                           : GetParam().limit == Limit::AddressSpace
                               ? named + mappedShiftSlots()
                               : named + 1;
  how.input = std::to_string(beyond) + "\n";
  const Outcome refused = launch(how);
  if (memoryMayBound) {
    EXPECT_EQ(kStart + refusalStart(kTooLarge),
              refused.out.substr(0, (kStart + refusalStart(kTooLarge)).size()));
  } else {
    EXPECT_EQ(kStart + refusal(kTooLarge, named), refused.out);
  }
  EXPECT_EQ(1, refused.status);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, NamedSizeTest,
    ::testing::Values(
        NamedSizeCase{{"AddressSpaceEightMiB"}, Limit::AddressSpace, 8 << 20},
        NamedSizeCase{
            {"AddressSpaceSixtyFourMiB"}, Limit::AddressSpace, 64 << 20},
        NamedSizeCase{{"AddressSpaceOneGiB"}, Limit::AddressSpace, 1 << 30},
        NamedSizeCase{{"AddressSpaceFourGiB"}, Limit::AddressSpace, 4ULL << 30},
        NamedSizeCase{{"DataEightMiB"}, Limit::Data, 8 << 20},
        NamedSizeCase{{"DataSixtyFourMiB"}, Limit::Data, 64 << 20},
        NamedSizeCase{{"DataFourGiB"}, Limit::Data, 4ULL << 30}),
    caseName);

// How many words of `wordBytes` bytes the README's rule lets a stack of
// `maxSize` slots hold in a budget of `budget` bytes, pushed one after
// another: each takes its storage (what a copy of it holds); the text's
// share is a third of what the stack's own bytes and slots leave; the word
// that would pass what is left is refused. The report's blocks are a cache
// a word never waits for: they take nothing a word needs.
long long wordsTheRuleFits(std::uint64_t budget, long long maxSize,
                           std::size_t wordBytes) {
  const std::uint64_t reserved =
      stackOwnBytes(pageBytes()) +
      static_cast<std::uint64_t>(maxSize) * slotBytes();
  const std::uint64_t share = budget > reserved ? (budget - reserved) / 3 : 0;
  // What push keeps is a copy, whose storage is what counts.
  const std::uint64_t storage = storageOf(wordBytes);
  std::uint64_t held = 0;
  for (long long words = 0; words < maxSize; ++words) {
    const std::uint64_t left = held < share ? share - held : 0;
    if (wordBytes > std::max<std::uint64_t>(left, inlineBytes())) {
      return words;
    }
    held += storage;
  }
  return maxSize;
}

// A stack of three fifths of the largest size named (which leaves room for
// words, by the README's rule), filled with the shortest words that take
// storage of their own and with words of 255 bytes:
// as many as the rule says fit less 1 % are all taken, and 1 % more than
// it says fit end with a read error, never a kill, the peak within the
// limit. The size named leaves out what may move by the next start (under
// an address-space limit what more may be mapped, in a memory cgroup what
// the kernel's count may move by), and the fill's own budget may have
// moved by as much again.
struct FillUpCase : Named {
  Bound bound; // Cgroup or AddressSpace
  std::uint64_t limitBytes;
  std::size_t wordBytes;
};

// What the size named leaves out, which may move by the next start: in a
// cgroup a charge batch for each processor, under an address-space limit
// what may be mapped more.
std::uint64_t uncertainBytes(Bound bound) {
  return bound == Bound::Cgroup ? chargeBatches() : mappedShift();
}

// A stack of `maxSize` given `words` words of `wordBytes` bytes.
Outcome filled(Launch how, long long maxSize, std::size_t wordBytes,
               long long words) {
  how.input = filling(maxSize, std::string(wordBytes, 'w') + "\n", words);
  how.writeTo("/dev/null");
  how.stuckSeconds = 20;
  return launch(how);
}

class FillUpTest : public ::testing::TestWithParam<FillUpCase> {};

TEST_P(FillUpTest, TakesWhatTheRuleSaysFitsThenAReadError) {
  const FillUpCase& c = GetParam();
  SKIP_WHERE_UNCHECKED(subjectOf(c.bound));
  // The group is large enough that what the size named leaves out is
  // most of what the words may take.
  const std::uint64_t uncertain = uncertainBytes(c.bound);
  const std::uint64_t limit = std::max(c.limitBytes, 16 * uncertain);
  const MemoryCgroup group{limit};
  Launch how;
  if (const std::string why = boundTo(how, c.bound, limit, group);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  ASSERT_LT(1000, named);
  const long long maxSize = named / 5 * 3;
  // The size named leaves out the uncertain bytes, and the budget the
  // fill finds may have moved by as much either way.
  const std::uint64_t budget = stackOwnBytes(pageBytes()) +
                               static_cast<std::uint64_t>(named) * slotBytes();
  const long long most =
      wordsTheRuleFits(budget + 2 * uncertain, maxSize, c.wordBytes);
  const long long fewest = wordsTheRuleFits(budget, maxSize, c.wordBytes);
  ASSERT_LT(most, maxSize) << "the stack fills before the words run out";
  const Outcome taken = filled(how, maxSize, c.wordBytes, fewest / 100 * 99);
  EXPECT_EQ(0, taken.signal) << "killed";
  EXPECT_EQ("", taken.err);
  EXPECT_EQ(0, taken.status) << "fewer words taken than the rule fits";
  const Outcome refused =
      filled(how, maxSize, c.wordBytes, most + most / 100 + 1);
  EXPECT_EQ(0, refused.signal) << "killed";
  EXPECT_EQ(errorLine("read error", ENOMEM), refused.err)
      << "more words taken than the rule fits";
  EXPECT_EQ(1, refused.status);
  const std::uint64_t peak =
      c.bound == Bound::Cgroup
          ? group.peakBytes()
          : static_cast<std::uint64_t>(refused.peakVirtualKib) * 1024;
  EXPECT_GE(limit, peak);
  std::cout << "[ measured ] " << maxSize << " slots, the rule fits " << fewest
            << " to " << most << " words of " << c.wordBytes << " bytes; peak "
            << peak << " bytes of " << limit << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FillUpTest,
    ::testing::Values(FillUpCase{{"CgroupShortestStoredWords"},
                                 Bound::Cgroup,
                                 16 << 20,
                                 inlineBytes() + 1},
                      FillUpCase{{"CgroupLongestRenderedWords"},
                                 Bound::Cgroup,
                                 16 << 20,
                                 255},
                      FillUpCase{{"AddressSpaceShortestStoredWords"},
                                 Bound::AddressSpace,
                                 16 << 20,
                                 inlineBytes() + 1},
                      FillUpCase{{"AddressSpaceLongestRenderedWords"},
                                 Bound::AddressSpace,
                                 16 << 20,
                                 255}),
    caseName);

// Where the kernel lays out memory at random, what is mapped and where the
// address space's gaps lie change from one start to the next, and the
// largest size any of several runs names is still created by every run
// after them. Under an address-space limit with a large environment the
// stack's offset moves what is mapped by a page or two; where pointers
// have 32 bits the gaps move by megabytes, most with an unlimited stack
// (the legacy layout) and in a 3 GiB address space (as a 32-bit kernel
// gives, `setarch i686 --3gb -L`).
struct LayoutCase : Named {
  bool pointers32Only;
  std::uint64_t addressSpace; // the soft limit
  bool largeEnvironment;
  unsigned long personality;
  bool stackUnlimited;
};

class RandomLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RandomLayoutTest, LargestNamedIsCreatedEveryTime) {
  const LayoutCase& c = GetParam();
  SKIP_WHERE_UNCHECKED(Subject::Layout);
  if (c.pointers32Only && sizeof(void*) >= 8) {
    GTEST_SKIP() << "where pointers have 64 bits, the gaps bound nothing";
  }
  if (mappedShift() == 0) {
    GTEST_SKIP() << "memory is not laid out at random here";
  }
  Launch how;
  how.limit(Limit::AddressSpace, c.addressSpace);
  how.personality = c.personality;
  how.stackUnlimited = c.stackUnlimited;
  if (c.largeEnvironment) {
    for (int i = 0; i < 50'000; ++i) {
      how.environment.push_back("STACK_OF_STRINGS_PAD_" + std::to_string(i) +
                                "=abc");
    }
  }
  how.input = "2147483647\n";
  long long largest = 0;
  for (int run = 0; run < 12; ++run) {
    largest = std::max(largest, namedLargest(launch(how).out));
  }
  ASSERT_LT(0, largest);
  how.input = std::to_string(largest) + "\na\n";
  how.stuckSeconds = 15; // slots of gigabytes take seconds to make
  const std::string expected = kStart + created(largest) + kPrompt +
                               report(100 / largest, "a, ") + kPrompt + "\n";
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + " of " +
                 std::to_string(largest) + " slots");
    const Outcome r = launch(how);
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(0, r.status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RandomLayoutTest,
    ::testing::Values(
        LayoutCase{
            {"AddressSpaceLargeEnvironment"}, false, 64 << 20, true, 0, false},
        LayoutCase{
            {"Addresses32BitsUnlimitedStack"}, true, kNoLimit, false, 0, true},
        LayoutCase{{"Addresses32BitsThreeGiBLegacy"},
                   true,
                   kNoLimit,
                   false,
                   ADDR_LIMIT_3GB | ADDR_COMPAT_LAYOUT,
                   false}),
    caseName);

} // namespace
} // namespace stack_of_strings
