// The real binary, driven through real pipes.
#include "child_process.h"
#include "deadline.h"
#include "dialogue_model.h"
#include "emulator.h"
#include "memory_probe.h"
#include "memory_rule.h"
#include "program.h"
#include "texts.h"

#include "case_name.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <netinet/in.h>
#include <string>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#endif

namespace {

#ifdef UNDER_ADDRESS_SANITIZER
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The largest size a refusal names, or -1 if `out` holds no such line.
long long namedLargest(const std::string& out) {
  const std::string start = kStart + refusalStart(kTooLarge);
  if (out.compare(0, start.size(), start) != 0 || !out.ends_with(".\n")) {
    ADD_FAILURE() << "no refusal naming the largest size: " << out;
    return -1;
  }
  return std::stoll(out.substr(start.size()));
}

// Free memory as sysinfo() tells it, apart from the files the program
// reads: with the page cache, what is available is at least that much.
std::uint64_t freeMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

// The machine's page size, which the program counts its blocks in.
std::uint64_t pageBytes() {
  return static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
}

// The machine's physical memory, which nothing available can exceed.
std::uint64_t physicalMemory() {
  return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * pageBytes();
}

// The largest size the program names where it may use `memoryBytes`.
long long namedFor(std::uint64_t memoryBytes) {
  return largestCapacityFor(memoryBytes, pageBytes());
}

// Where the kernel lays out memory at random, what the same run may map
// more at its next start, which the size named under an address-space
// limit leaves out: 8 KiB, by which the stack's top moves, and a page.
std::uint64_t mappedShift() {
  std::ifstream file("/proc/sys/kernel/randomize_va_space");
  int random = 0;
  file >> random;
  return random != 0 ? 8192 + pageBytes() : 0;
}

// The sizes past the one named there that may still be taken: the slots
// of what it leaves out.
long long mappedShiftSlots() {
  return static_cast<long long>(mappedShift() / slotBytes()) + 2;
}

// --- Whole conversations through pipes -------------------------------------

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
        PipeCase{{"TwoWordsOnOneLineAreTwoTurns"},
                 "3\na b\n",
                 kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                     report(66, "b, a, ") + kPrompt + "\n",
                 0},
        PipeCase{{"EmptyLinesWriteNothing"},
                 "3\n\n\na\n\n",
                 kStart + created(3) + kPrompt + report(33, "a, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{{"RestOfCapacityLineIsFirstWord"},
                 "3 foo\n",
                 kStart + created(3) + kPrompt + report(33, "foo, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{{"CapacityGluedToWord"},
                 "3foo\n",
                 kStart + created(3) + kPrompt + report(33, "foo, ") + kPrompt +
                     "\n",
                 0},
        PipeCase{{"HexLooksLikeZeroThenWord"},
                 "0x10\n",
                 kStart + created(0) + kPrompt + kFullError + kEmpty + kPrompt +
                     "\n",
                 0},
        PipeCase{{"CapacityZero"},
                 "0\na\nx\n",
                 kStart + created(0) + kPrompt + kFullError + kEmpty + kPrompt +
                     kApology + kEmpty + kPrompt + "\n",
                 0},
        PipeCase{{"OnlyLowercaseXAloneIsPop"},
                 "5\nX xx x1\n",
                 kStart + created(5) + kPrompt + report(20, "X, ") + kPrompt +
                     report(40, "xx, X, ") + kPrompt +
                     report(60, "x1, xx, X, ") + kPrompt + "\n",
                 0},
        PipeCase{{"NulAndNonUtf8BytesRoundTrip"},
                 "2\n" + kNul + " \xff\xfe\x80\nx\n",
                 kStart + created(2) + kPrompt + report(50, kNul + ", ") +
                     kPrompt + kFullWarning +
                     report(100, "\xff\xfe\x80, " + kNul + ", ") + kPrompt +
                     popped("\xff\xfe\x80") + report(50, kNul + ", ") +
                     kPrompt + "\n",
                 0},
        PipeCase{{"CrLfLineEnds"},
                 "2\r\na\r\nx\r\n",
                 kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt +
                     popped("a") + kEmpty + kPrompt + "\n",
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

TEST(PipeBulkTest, TenMillionSlotsAreReserved) {
  const Outcome r = runWithInput("10000000\na\n");
  EXPECT_EQ(kStart + created(10'000'000) + kPrompt + report(0, "a, ") +
                kPrompt + "\n",
            r.out);
  EXPECT_EQ(0, r.status);
}

// The first number in a file; UINT64_MAX where there is none ("max").
std::uint64_t numberInFile(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  return file >> value ? value : UINT64_MAX;
}

// What the memory cgroups of this process allow, as a container's limits
// bound a run: the least limit, and the least room a limit leaves beside
// its usage, of its own groups and those above them; UINT64_MAX for none.
struct CgroupRoom {
  std::uint64_t limit = UINT64_MAX;
  std::uint64_t room = UINT64_MAX;
};

CgroupRoom ownCgroupRoom() {
  CgroupRoom least;
  const OwnCgroups own = ownCgroups("");
  for (const auto& [dir, limitFile, usageFile] :
       {std::tuple{own.v2, "memory.max", "memory.current"},
        std::tuple{own.v1, "memory.limit_in_bytes", "memory.usage_in_bytes"}}) {
    // Up from the own group, as long as there are groups' files.
    for (std::filesystem::path at = dir;
         !dir.empty() && std::filesystem::exists(at / limitFile);
         at = at.parent_path()) {
      const std::uint64_t limit = numberInFile(at / limitFile);
      const std::uint64_t usage = numberInFile(at / usageFile);
      least.limit = std::min(least.limit, limit);
      if (limit != UINT64_MAX && usage != UINT64_MAX) {
        least.room = std::min(least.room, limit > usage ? limit - usage : 0);
      }
    }
  }
  return least;
}

// The largest size is what the memory available at start-up can hold,
// which moves while other programs run: the number named must lie between
// what is free and the machine's physical memory, or where the run's
// memory cgroup allows less, between the room it leaves and its limit.
TEST(PipeBulkTest, CapacityBeyondAvailableMemoryRefusedAtOnce) {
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
  const std::uint64_t batches =
      static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_CONF)) *
      chargeBatchOf(pageBytes());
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
  std::uint64_t limit;
  bool addressSpace; // RLIMIT_AS, or else RLIMIT_DATA
};

class NamedSizeTest : public ::testing::TestWithParam<NamedSizeCase> {};

TEST_P(NamedSizeTest, IsCreatedAndOneMoreIsNot) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than that";
  }
  if (const std::string why = skippedUnderEmulator(EmulatorsToo::Limits);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  // Where the memory free to the run at the start, of its cgroup or of the
  // machine, is not well past the limit, that memory may bound the size
  // named instead: what is free with the cache that can be given back at
  // once. Making a large stack takes back more of the cache than that, so
  // a larger size may fit afterwards, and only one past all the limit
  // could hold is sure to be refused, with a line that names what fits by
  // then.
  const bool memoryMayBound =
      std::min(freeMemory(), ownCgroupRoom().room) / 2 < GetParam().limit;
  Launch how;
  (GetParam().addressSpace ? how.addressSpace : how.dataSize) =
      GetParam().limit;
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  ASSERT_LT(0, named);
  how.input = std::to_string(named) + "\na\n";
  how.stuckSeconds = 15; // four GiB of slots take seconds to make, silently
  const Outcome created = launch(how);
  EXPECT_EQ(kStart + ::created(named) + kPrompt + report(100 / named, "a, ") +
                kPrompt + "\n",
            created.out);
  EXPECT_EQ(0, created.status);
  const long long beyond = memoryMayBound ? namedFor(GetParam().limit) + 1
                           : GetParam().addressSpace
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
    ::testing::Values(NamedSizeCase{{"AddressSpaceEightMiB"}, 8 << 20, true},
                      NamedSizeCase{
                          {"AddressSpaceSixtyFourMiB"}, 64 << 20, true},
                      NamedSizeCase{{"AddressSpaceOneGiB"}, 1 << 30, true},
                      NamedSizeCase{{"AddressSpaceFourGiB"}, 4ULL << 30, true},
                      NamedSizeCase{{"DataEightMiB"}, 8 << 20, false},
                      NamedSizeCase{{"DataSixtyFourMiB"}, 64 << 20, false},
                      NamedSizeCase{{"DataFourGiB"}, 4ULL << 30, false}),
    caseName);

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
  EXPECT_EQ(largestCapacityFor((4 << 20) - 2 * 65536),
            runBudget(facts).largestCapacity());
}

// The lowest limit under which the program gets going: below it, the
// dynamic loader fails (status 127), or for a static program the kernel
// cannot finish the exec and kills it, before it writes anything.
std::uint64_t lowestRunnable(bool addressSpace) {
  std::uint64_t low = 64 << 10;
  std::uint64_t high = 256 << 20;
  while (high - low > 4096) {
    const std::uint64_t mid = (low + high) / 2;
    Launch how;
    how.arguments = {"--version"};
    (addressSpace ? how.addressSpace : how.dataSize) = mid;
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
  bool addressSpace; // RLIMIT_AS, or else RLIMIT_DATA
};

class TightLimitTest : public ::testing::TestWithParam<TightCase> {
protected:
  void SetUp() override {
    if (kUnderAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer needs more address space than that";
    }
    if (const std::string why = skippedUnderEmulator(EmulatorsToo::Limits);
        !why.empty()) {
      GTEST_SKIP() << why;
    }
    lowest = lowestRunnable(GetParam().addressSpace);
  }

  [[nodiscard]] Launch under(std::uint64_t limit) const {
    Launch how;
    (GetParam().addressSpace ? how.addressSpace : how.dataSize) = limit;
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
    const long long beyond =
        GetParam().addressSpace ? named + mappedShiftSlots() : named + 1;
    how.input = std::to_string(beyond) + "\n";
    EXPECT_EQ(kStart + refusal(kTooLarge, named), launch(how).out);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, TightLimitTest,
                         ::testing::Values(TightCase{{"AddressSpace"}, true},
                                           TightCase{{"Data"}, false}),
                         caseName);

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

// Small clients of the library: the portable core alone, linked without
// the descriptors, writing a stack to a string; and the stack created with
// nothing but a capacity, on standard output.
struct ClientCase : Named {
  const char* program;
  std::string expected;
};

class ClientTest : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientTest, WritesItsStack) {
  Launch how;
  how.program = GetParam().program;
  const Outcome r = launch(how);
  EXPECT_EQ(GetParam().expected, r.out);
  EXPECT_EQ(0, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientTest,
    ::testing::Values(ClientCase{{"CoreAlone"},
                                 CORE_CLIENT_PATH,
                                 created(3) + report(66, "b, a, ")},
                      ClientCase{{"DocumentedUse"},
                                 DOCUMENTED_USE_PATH,
                                 created(3) + report(33, "a, ")}),
    caseName);

// --- Arguments -------------------------------------------------------------

// What "2 a x" gives: a stack of two, a pushed, then popped.
const std::string kPushedAndPopped = kStart + created(2) + kPrompt +
                                     report(50, "a, ") + kPrompt + popped("a") +
                                     kEmpty + kPrompt + "\n";

const std::string kVersionText =
    "stack-of-strings " PROGRAM_VERSION "\n"
    "Copyright (c) 2026 The stack-of-strings authors\n"
    "License: MIT, in the LICENSE file that comes with the program.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

std::string tryHelp(const std::string& complaint) {
  return "stack-of-strings: " + complaint +
         "\nTry 'stack-of-strings --help' for more information.\n";
}

// An argument is answered without a look at standard input, which stays
// open and idle: a program that started the dialogue would greet and wait.
struct ArgumentCase : Named {
  std::vector<std::string> arguments;
  std::string out; // "HELP": the help text, checked by its parts
  std::string err;
  int status;
};

class ArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTest, AnsweredWithoutReadingInput) {
  const ArgumentCase& c = GetParam();
  Launch how;
  how.arguments = c.arguments;
  how.input = "3\na\n";
  how.inputStaysOpen = true;
  how.stuckSeconds = 3;
  const Outcome r = launch(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(c.err, r.err);
  EXPECT_EQ(c.status, r.status);
  if (c.out != "HELP") {
    EXPECT_EQ(c.out, r.out);
    return;
  }
  EXPECT_EQ(0u, r.out.find("Usage: stack-of-strings [OPTION]\n")) << r.out;
  for (const char* part :
       {"--help", "--version", "Exit status:", "man stack-of-strings\n"}) {
    EXPECT_NE(std::string::npos, r.out.find(part)) << part;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(
        ArgumentCase{{"Help"}, {"--help"}, "HELP", "", 0},
        ArgumentCase{
            {"HelpBeforeAnother"}, {"--help", "--bogus"}, "HELP", "", 0},
        ArgumentCase{{"Version"}, {"--version"}, kVersionText, "", 0},
        ArgumentCase{{"VersionAbbreviated"}, {"--vers"}, kVersionText, "", 0},
        ArgumentCase{{"HelpAbbreviated"}, {"--h"}, "HELP", "", 0},
        ArgumentCase{{"HelpAfterAnOperand"}, {"x", "--help"}, "HELP", "", 0},
        ArgumentCase{{"UnknownBeforeHelpActsFirst"},
                     {"--bogus", "--help"},
                     "",
                     tryHelp("unrecognized option '--bogus'"),
                     2},
        ArgumentCase{{"FirstOfTwoOperandsNamed"},
                     {"a", "b"},
                     "",
                     tryHelp("extra operand 'a'"),
                     2},
        ArgumentCase{{"OperandAfterTheEndOfOptions"},
                     {"--", "x"},
                     "",
                     tryHelp("extra operand 'x'"),
                     2},
        ArgumentCase{{"HelpAfterTheEndOfOptionsIsAnOperand"},
                     {"--", "--help"},
                     "",
                     tryHelp("extra operand '--help'"),
                     2},
        ArgumentCase{{"NotAnAbbreviation"},
                     {"--helpx"},
                     "",
                     tryHelp("unrecognized option '--helpx'"),
                     2},
        ArgumentCase{{"UnknownOption"},
                     {"--bogus"},
                     "",
                     tryHelp("unrecognized option '--bogus'"),
                     2},
        ArgumentCase{{"UnknownBeforeHelp"},
                     {"-h", "--help"},
                     "",
                     tryHelp("unrecognized option '-h'"),
                     2},
        ArgumentCase{{"Operand"}, {"10"}, "", tryHelp("extra operand '10'"), 2},
        ArgumentCase{{"LoneDashIsAnOperand"},
                     {"-"},
                     "",
                     tryHelp("extra operand '-'"),
                     2},
        ArgumentCase{
            {"EmptyOperand"}, {""}, "", tryHelp("extra operand ''"), 2},
        // Quoted as GNU programs quote in the C locale: one line, and no
        // byte that would control the terminal.
        ArgumentCase{
            {"QuotedSpace"}, {"a b"}, "", tryHelp("extra operand 'a b'"), 2},
        ArgumentCase{{"QuotedNewline"},
                     {"x\ny"},
                     "",
                     tryHelp("extra operand 'x\\ny'"),
                     2},
        ArgumentCase{{"QuotedQuote"},
                     {"it's"},
                     "",
                     tryHelp("extra operand 'it\\'s'"),
                     2},
        ArgumentCase{{"QuotedEscapeSequence"},
                     {"\033]0;pwned\a"},
                     "",
                     tryHelp("extra operand '\\033]0;pwned\\a'"),
                     2},
        ArgumentCase{{"QuotedEveryNamedControl"},
                     {"\a\b\t\n\v\f\r"},
                     "",
                     tryHelp("extra operand '\\a\\b\\t\\n\\v\\f\\r'"),
                     2},
        ArgumentCase{{"QuotedNonAscii"},
                     {"caf\xc3\xa9"},
                     "",
                     tryHelp("extra operand 'caf\\303\\251'"),
                     2},
        ArgumentCase{{"QuotedBackslashAndDelete"},
                     {"a\\b\x7f"},
                     "",
                     tryHelp("extra operand 'a\\\\b\\177'"),
                     2},
        ArgumentCase{{"QuotedOption"},
                     {"--x\ty"},
                     "",
                     tryHelp("unrecognized option '--x\\ty'"),
                     2}),
    caseName);

// "--" ends the options, and with nothing after it the program runs as it
// does without arguments.
TEST(ArgumentTest, EndOfOptionsAloneRunsTheDialogue) {
  Launch how;
  how.arguments = {"--"};
  how.input = "2 a x\n";
  const Outcome r = launch(how);
  EXPECT_EQ(kPushedAndPopped, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// --help and --version check their one write as the dialogue does.
TEST(ArgumentOutputTest, VersionOnAFullDiskIsAWriteError) {
  Launch how;
  how.arguments = {"--version"};
  how.stdoutPath = "/dev/full";
  const Outcome r = launch(how);
  EXPECT_EQ(errorLine("write error", ENOSPC), r.err);
  EXPECT_EQ(1, r.status);
}

// --- Waiting and writing --------------------------------------------------

// Standard input left non-blocking and empty for a while: the program waits
// in poll() rather than failing with EAGAIN or spinning on it.
// So for any output: a pipe, which is watched for a reader who leaves, and
// a file and a terminal, which are not.
enum class Into { Pipe, File, Terminal };

struct IdleCase : Named {
  Into output;
};

class IdleInputTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleInputTest, EmptyNonBlockingInputCostsNoCpu) {
  const ScratchFile file;
  Launch how;
  how.input = "2 a x";
  how.nonBlocking = true;
  how.inputDelayMs = 1000;
  how.stdoutPath = GetParam().output == Into::File ? file.path : nullptr;
  how.stdoutTerminal = GetParam().output == Into::Terminal;
  const Outcome r = launch(how);
  EXPECT_EQ(kPushedAndPopped,
            GetParam().output == Into::File ? file.contents() : r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_LT(r.cpuSeconds, 0.25) << "over " << r.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Outputs, IdleInputTest,
                         ::testing::Values(IdleCase{{"Pipe"}, Into::Pipe},
                                           IdleCase{{"File"}, Into::File},
                                           IdleCase{{"Terminal"},
                                                    Into::Terminal}),
                         caseName);

// A poll that fails (here: more descriptors asked than the limit allows,
// EINVAL) says nothing of the output's reader: the read that follows says
// what the input has, and the run goes on.
TEST(PollFailureTest, IsNotAReaderWhoLeft) {
  if (const std::string why = skippedUnderEmulator(EmulatorsToo::Descriptors);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  int in[2];
  int out[2];
  ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  const pid_t pid = spawnProgram(PROGRAM_PATH, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  std::string shown;
  const auto deadline = Clock::now() + scaledWait(5);
  readUntil(out[0], shown, kStart.size(), deadline);
  // It waits in poll() for the size now; from the next poll on, watching
  // two descriptors is more than it may have.
  // The soft limit alone, so that it can be given back unprivileged.
  rlimit before{};
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, nullptr, &before));
  const rlimit one{1, before.rlim_max};
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &one, nullptr))
      << std::strerror(errno);
  const std::string typed = "2 a x ";
  EXPECT_EQ(static_cast<ssize_t>(typed.size()),
            write(in[1], typed.data(), typed.size()));
  readUntil(out[0], shown, kPushedAndPopped.size() - 1, deadline);
  // Once the poll has failed, the read waits: then the limit goes back,
  // for whatever the program opens on its way out (a sanitizer's report).
  while (describeChild(pid).rfind("blocked in read", 0) != 0 &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &before, nullptr))
      << std::strerror(errno);
  close(in[1]);
  readUntil(out[0], shown, std::string::npos, deadline);
  close(out[0]);
  Outcome ended;
  waitForChild(pid, deadline, "the program to end with its input", ended);
  EXPECT_EQ(kPushedAndPopped, shown);
  EXPECT_EQ(0, ended.signal);
  EXPECT_EQ(0, ended.status);
}

// Turns that arrive in one piece are answered in a few large writes: the
// output is written when its buffer is full and before the program waits,
// not at every line end.
TEST(WaitingTest, BurstOfTurnsCostsFewWrites) {
  Launch how;
  how.input = "8\n";
  for (int i = 0; i < 3000; ++i) {
    how.input += i % 3 == 2 ? "x\n" : "word\n";
  }
  how.inputBeforeStart = true;
  how.outputSocket = true;
  const Outcome r = launch(how);
  EXPECT_EQ(modelDialogue(how.input).output, r.out);
  // The greeting before the first read, a write per full buffer, and the
  // rest before the read that finds the end of input.
  const std::size_t buffers = r.out.size() / (64 * 1024UL);
  EXPECT_LE(r.records, static_cast<int>(buffers) + 3)
      << r.out.size() << " bytes";
  EXPECT_EQ(0, r.status);
}

// Reports longer than the room left in the output buffer top it up before
// it is handed on: a bulk run of reports makes about as few writes as its
// bytes fill buffers, whatever the pieces of the reports.
TEST(WaitingTest, LongReportsFillEveryBuffer) {
  Launch how;
  const int words = 1000;
  how.input = std::to_string(words) + "\n";
  for (int i = 0; i < words; ++i) {
    how.input += std::string(20, static_cast<char>('a' + i % 26)) + "\n";
  }
  for (int i = 0; i < words; ++i) {
    how.input += "x\n";
  }
  how.inputBeforeStart = true;
  how.outputSocket = true;
  const Outcome r = launch(how);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(modelDialogue(how.input).output.size(), r.out.size());
  // The greeting before the first read, a write per full buffer, and the
  // rest before the read that finds the end of input.
  const std::size_t buffers = r.out.size() / (64 * 1024UL);
  EXPECT_LE(r.records, static_cast<int>(buffers) + 3)
      << r.out.size() << " bytes";
}

// --- The limits the process runs under ------------------------------------

// A memory cgroup of its own for one test, below the test's own group, for
// cgroup v1's memory controller or v2; removed afterwards. Where none can
// be made (not root, no memory controller), whyNot() says why.
class MemoryCgroup {
public:
  explicit MemoryCgroup(std::uint64_t limitBytes) {
    const OwnCgroups own = ownCgroups("");
    if (!own.v1.empty()) {
      make(own.v1, "memory.limit_in_bytes", limitBytes);
      return;
    }
    if (!own.v2.empty()) {
      make(own.v2, "memory.max", limitBytes);
      return;
    }
    reason = "no memory cgroup hierarchy is mounted";
  }
  ~MemoryCgroup() {
    if (!dir.empty()) {
      rmdir(dir.c_str());
    }
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  [[nodiscard]] const std::string& whyNot() const { return reason; }
  [[nodiscard]] std::string procs() const { return dir + "/cgroup.procs"; }
  // The most the group has been charged: v1's max_usage_in_bytes, or v2's
  // memory.peak (which older kernels lack: 0).
  [[nodiscard]] std::uint64_t peakBytes() const {
    for (const char* file : {"/memory.max_usage_in_bytes", "/memory.peak"}) {
      std::ifstream peak(dir + file);
      std::uint64_t bytes = 0;
      if (peak >> bytes) {
        return bytes;
      }
    }
    return 0;
  }
  // The inactive file cache the group holds, in bytes, from its
  // memory.stat: v1's hierarchical count, or v2's.
  [[nodiscard]] std::uint64_t inactiveFileBytes() const {
    for (const char* key : {"total_inactive_file", "inactive_file"}) {
      if (const std::uint64_t bytes = memoryStatValue(dir, key);
          bytes != MemoryFacts::kUnknown) {
        return bytes;
      }
    }
    return 0;
  }

private:
  void make(const std::string& parent, const char* limitFile,
            std::uint64_t limitBytes) {
    const std::string child = parent + "/" + scratchPrefix() + "test-" +
                              std::to_string(getpid()) + "-" +
                              std::to_string(made++);
    if (mkdir(child.c_str(), 0755) != 0) {
      reason =
          "cannot make a cgroup in " + parent + ": " + std::strerror(errno);
      return;
    }
    dir = child;
    std::ofstream limit(dir + "/" + limitFile);
    limit << limitBytes << std::flush;
    if (!limit) {
      reason = std::string("cannot set ") + limitFile + " in " + dir;
    }
  }

  static inline int made = 0; // groups made by this process
  std::string dir;
  std::string reason;
};

constexpr std::uint64_t kCgroupBytes = 200ULL << 20;

// In a 200 MiB memory cgroup, the sizes the program names and the words it
// reads are within the group's limit: it refuses what does not fit, with
// its own message, and is never killed by the OOM killer.
class CgroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kUnderAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer's own memory is more than the group "
                      "has";
    }
    if (const std::string why = skippedUnderEmulator(EmulatorsToo::Cgroup);
        !why.empty()) {
      GTEST_SKIP() << why;
    }
    if (!group.whyNot().empty()) {
      GTEST_SKIP() << group.whyNot();
    }
  }

  MemoryCgroup group{kCgroupBytes};
};

// A memory cgroup's usage, as the kernel reports it, moves from one moment
// to the next, and the program measures it anew at every start: the size
// it names leaves room for that, so that it is created a moment later.
// Named again and again, it is created every time.
// What a large stack shows for the one word "a".
std::string pushedA() {
  return kPrompt + report(0, "a, ") + kPrompt + "\n";
}

TEST_F(CgroupTest, LargestNamedSizeIsCreated) {
  Launch how;
  how.cgroupProcs = group.procs();
  for (int run = 0; run < 5; ++run) {
    how.input = "2147483647\n";
    const long long named = namedLargest(launch(how).out);
    EXPECT_GE(namedFor(kCgroupBytes), named);
    how.input = std::to_string(named) + "\na\n";
    const Outcome r = launch(how);
    EXPECT_EQ(0, r.signal) << "killed, with " << r.out;
    EXPECT_EQ(kStart + created(named) + pushedA(), r.out);
    EXPECT_EQ(0, r.status);
  }
}

// With no descriptor left beside its standard streams (`ulimit -n 3`),
// the program still reads its cgroup's limit, which bounds the size it
// names. A dynamically linked program cannot start there: its loader has
// no descriptor for the libraries.
TEST_F(CgroupTest, ReadWithNoDescriptorFree) {
  Launch how;
  how.cgroupProcs = group.procs();
  how.descriptors = 3;
  how.input = "2147483647\n";
  const Outcome r = launch(how);
  if (r.status == 127) {
    GTEST_SKIP() << "a dynamically linked program cannot start with no "
                    "descriptor free: "
                 << r.err;
  }
  const long long named = namedLargest(r.out);
  EXPECT_LT(0, named);
  EXPECT_GE(namedFor(kCgroupBytes), named);
}

// Page cache the group has just filled by reading a file is memory the
// kernel gives back on demand: the group names about what a fresh one of
// the same limit names, and takes a word of a megabyte.
TEST_F(CgroupTest, ReclaimableCacheIsFreeMemory) {
  MemoryCgroup fresh{kCgroupBytes};
  ASSERT_EQ("", fresh.whyNot());
  const ScratchFile file;
  {
    const std::string block(1 << 20, 'c');
    for (std::uint64_t written = 0; written < kCgroupBytes * 3 / 2;
         written += block.size()) {
      ASSERT_EQ(static_cast<ssize_t>(block.size()),
                write(file.fd, block.data(), block.size()));
    }
    // Out of the cache, so that reading it in the group charges the group.
    fsync(file.fd);
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  Launch reader;
  reader.program = "/bin/cat";
  reader.arguments = {file.path};
  reader.stdoutPath = "/dev/null";
  reader.cgroupProcs = group.procs();
  reader.stuckSeconds = 20;
  EXPECT_EQ(0, launch(reader).status);
  if (group.inactiveFileBytes() < kCgroupBytes / 2) {
    GTEST_SKIP() << "the file's pages are not kept as inactive file cache "
                    "here: "
                 << group.inactiveFileBytes() << " bytes";
  }

  Launch how;
  how.input = "2147483647\n";
  how.cgroupProcs = fresh.procs();
  const long long inFresh = namedLargest(launch(how).out);
  how.cgroupProcs = group.procs();
  const long long afterReading = namedLargest(launch(how).out);
  EXPECT_NEAR(static_cast<double>(inFresh), static_cast<double>(afterReading),
              static_cast<double>(inFresh) * 0.05);

  const std::string word(1'000'000, 'w');
  how.input = "3\n" + word + " x\n";
  const Outcome r = launch(how);
  EXPECT_EQ(kStart + created(3) + kPrompt + report(33, word + ", ") + kPrompt +
                popped(word) + kEmpty + kPrompt + "\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// The input that makes a stack of `capacity` and pushes `line`'s word
// `words` times.
std::string filling(long long capacity, const std::string& line,
                    long long words) {
  std::string input = std::to_string(capacity) + "\n";
  input.reserve(input.size() + static_cast<std::size_t>(words) * line.size());
  for (long long i = 0; i < words; ++i) {
    input += line;
  }
  return input;
}

// A stack of the largest size named, filled to the top with the shortest
// words and with the longest that live in their slots, is never killed
// and never refused a word: in a memory cgroup and under address-space
// and data limits.
enum class Limit { Cgroup, AddressSpace, Data };

// What an emulator makes its own of each limit.
EmulatorsToo emulatorsToo(Limit limit) {
  return limit == Limit::Cgroup ? EmulatorsToo::Cgroup : EmulatorsToo::Limits;
}

struct FillCase : Named {
  Limit limit;
  std::size_t wordBytes;
};

class FullStackTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FullStackTest, FillsToTheTop) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's own memory is more than the limit";
  }
  constexpr std::uint64_t kLimit = 64 << 20;
  const FillCase& c = GetParam();
  if (const std::string why = skippedUnderEmulator(emulatorsToo(c.limit));
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  MemoryCgroup group{kLimit};
  Launch how;
  if (c.limit == Limit::Cgroup) {
    if (!group.whyNot().empty()) {
      GTEST_SKIP() << group.whyNot();
    }
    how.cgroupProcs = group.procs();
  }
  if (c.limit == Limit::AddressSpace) {
    how.addressSpace = kLimit;
  }
  if (c.limit == Limit::Data) {
    how.dataSize = kLimit;
  }
  const std::string line = std::string(c.wordBytes, 'w') + "\n";
  {
    Launch ask = how;
    ask.input = "2147483647\n";
    const long long named = namedLargest(launch(ask).out);
    ASSERT_LT(0, named);
    Launch fill = how;
    fill.input = filling(named, line, named);
    fill.stdoutPath = "/dev/null";
    fill.stuckSeconds = 20;
    const Outcome r = launch(fill);
    EXPECT_EQ(0, r.signal) << "killed";
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status) << "refused, or a word refused";
    std::cout << "[ measured ] " << named << " slots, peak " << r.peakKib * 1024
              << " bytes of " << kLimit << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FullStackTest,
    ::testing::Values(
        FillCase{{"CgroupOneByteWords"}, Limit::Cgroup, 1},
        FillCase{{"CgroupLongestInlineWords"}, Limit::Cgroup, inlineBytes()},
        FillCase{{"AddressSpaceOneByteWords"}, Limit::AddressSpace, 1},
        FillCase{{"AddressSpaceLongestInlineWords"},
                 Limit::AddressSpace,
                 inlineBytes()},
        FillCase{{"DataLongestInlineWords"}, Limit::Data, inlineBytes()}),
    caseName);

// How many words of `wordBytes` bytes the README's rule lets a stack of
// `capacity` slots hold in a budget of `budget` bytes, pushed one after
// another: each takes its storage (what a copy of it holds) and its entry
// ("text, ") in the slots' reservation where that leaves the place of a
// string written from its slot for every free slot, or else in a block of
// 64 KiB that the text's share allows, or else it takes such a place; the
// text's share is a third of what the stack's own bytes and slots leave;
// the word that would pass what is left is refused.
long long wordsTheRuleFits(std::uint64_t budget, long long capacity,
                           std::size_t wordBytes) {
  const std::uint64_t reserved =
      stackOwnBytes(pageBytes()) +
      static_cast<std::uint64_t>(capacity) * slotBytes();
  const std::uint64_t share = budget > reserved ? (budget - reserved) / 3 : 0;
  // What push keeps is a copy, whose storage is what counts.
  const std::uint64_t storage = storageOf(wordBytes);
  const std::uint64_t entry = wordBytes + 2;
  const auto slots = static_cast<std::uint64_t>(capacity);
  const std::uint64_t reservation = slots * (inlineBytes() + 2);
  std::uint64_t reservationTaken = 0;
  bool inBlocks = false; // the entries go on in blocks once one is taken
  std::uint64_t blockRoom = 0;
  std::uint64_t held = 0;
  for (std::uint64_t words = 0; words < slots; ++words) {
    const std::uint64_t left = held < share ? share - held : 0;
    if (wordBytes > std::max<std::uint64_t>(left, inlineBytes())) {
      return static_cast<long long>(words);
    }
    held += storage;
    const std::uint64_t placesLeft = (slots - words - 1) * kFromSlotPlaceBytes;
    if (!inBlocks && reservationTaken + entry + placesLeft <= reservation) {
      reservationTaken += entry;
    } else if (inBlocks && blockRoom >= entry) {
      blockRoom -= entry;
    } else if (held + kBlockBytes <= share) {
      held += kBlockBytes;
      inBlocks = true;
      blockRoom = kBlockBytes - entry;
    } else {
      reservationTaken += kFromSlotPlaceBytes;
    }
  }
  return capacity;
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
  Limit limit;
  std::uint64_t limitBytes;
  std::size_t wordBytes;
};

class FillUpTest : public ::testing::TestWithParam<FillUpCase> {};

TEST_P(FillUpTest, TakesWhatTheRuleSaysFitsThenAReadError) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's own memory is more than the limit";
  }
  const FillUpCase& c = GetParam();
  if (const std::string why = skippedUnderEmulator(emulatorsToo(c.limit));
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  // In a cgroup, the size named leaves out a charge batch for each
  // processor: the group is large enough that what it leaves is most of
  // what the words may take. Under an address-space limit it leaves out
  // what may be mapped more at the next start.
  const std::uint64_t uncertain =
      c.limit == Limit::Cgroup
          ? static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_CONF)) *
                chargeBatchOf(pageBytes())
          : mappedShift();
  const std::uint64_t limit = std::max(c.limitBytes, 16 * uncertain);
  MemoryCgroup group{limit};
  Launch how;
  if (c.limit == Limit::Cgroup) {
    if (!group.whyNot().empty()) {
      GTEST_SKIP() << group.whyNot();
    }
    how.cgroupProcs = group.procs();
  } else {
    how.addressSpace = limit;
  }
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  ASSERT_LT(1000, named);
  const long long capacity = named / 5 * 3;
  // The size named leaves out the uncertain bytes, and the budget the
  // fill finds may have moved by as much either way.
  const std::uint64_t budget = stackOwnBytes(pageBytes()) +
                               static_cast<std::uint64_t>(named) * slotBytes();
  const long long most =
      wordsTheRuleFits(budget + 2 * uncertain, capacity, c.wordBytes);
  const long long fewest = wordsTheRuleFits(budget, capacity, c.wordBytes);
  ASSERT_LT(most, capacity) << "the stack fills before the words run out";
  const std::string line = std::string(c.wordBytes, 'w') + "\n";
  const auto fill = [&](long long words) {
    Launch filled = how;
    filled.input = filling(capacity, line, words);
    filled.stdoutPath = "/dev/null";
    filled.stuckSeconds = 20;
    return launch(filled);
  };
  const Outcome taken = fill(fewest / 100 * 99);
  EXPECT_EQ(0, taken.signal) << "killed";
  EXPECT_EQ("", taken.err);
  EXPECT_EQ(0, taken.status) << "fewer words taken than the rule fits";
  const Outcome refused = fill(most + most / 100 + 1);
  EXPECT_EQ(0, refused.signal) << "killed";
  EXPECT_EQ(errorLine("read error", ENOMEM), refused.err)
      << "more words taken than the rule fits";
  EXPECT_EQ(1, refused.status);
  const std::uint64_t peak =
      c.limit == Limit::Cgroup
          ? group.peakBytes()
          : static_cast<std::uint64_t>(refused.peakVirtualKib) * 1024;
  EXPECT_GE(limit, peak);
  std::cout << "[ measured ] " << capacity << " slots, the rule fits " << fewest
            << " to " << most << " words of " << c.wordBytes << " bytes; peak "
            << peak << " bytes of " << limit << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FillUpTest,
    ::testing::Values(FillUpCase{{"CgroupShortestStoredWords"},
                                 Limit::Cgroup,
                                 16 << 20,
                                 inlineBytes() + 1},
                      FillUpCase{{"CgroupLongestRenderedWords"},
                                 Limit::Cgroup,
                                 16 << 20,
                                 255},
                      FillUpCase{{"AddressSpaceShortestStoredWords"},
                                 Limit::AddressSpace,
                                 16 << 20,
                                 inlineBytes() + 1},
                      FillUpCase{{"AddressSpaceLongestRenderedWords"},
                                 Limit::AddressSpace,
                                 16 << 20,
                                 255}),
    caseName);

TEST_F(CgroupTest, EndlessWordIsAReadError) {
  Launch how;
  how.cgroupProcs = group.procs();
  how.input = "3\n";
  how.input.resize(kCgroupBytes / 2, 'w');
  how.stuckSeconds = 10;
  const Outcome r = launch(how);
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(kStart + created(3) + kPrompt + "\n", r.out);
  EXPECT_EQ(errorLine("read error", ENOMEM), r.err);
  EXPECT_EQ(1, r.status);
}

// Under an address-space limit the budget is what the limit leaves. A word
// that would outgrow its share is refused by the program's own rule, while
// the allocations it would need could still be had, and it never takes
// more than its share: a third of the budget, twice over while it grows.
struct SpaceCase : Named {
  std::uint64_t limit;
};

class AddressSpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(AddressSpaceTest, WordOverItsShareIsRefusedByTheBudget) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than that";
  }
  if (const std::string why = skippedUnderEmulator(EmulatorsToo::Limits);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::uint64_t limit = GetParam().limit;
  Launch how;
  how.addressSpace = limit;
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
  bool addressSpace; // RLIMIT_AS, or else RLIMIT_DATA
};

class SoftLimitTest : public ::testing::TestWithParam<SoftLimitCase> {};

TEST_P(SoftLimitTest, NamesWhatTheSoftLimitLeaves) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than that";
  }
  if (const std::string why = skippedUnderEmulator(EmulatorsToo::Limits);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  constexpr std::uint64_t kLimit = 256 << 20;
  Launch how;
  (GetParam().addressSpace ? how.addressSpace : how.dataSize) = kLimit;
  how.input = "2147483647\n";
  const long long named = namedLargest(launch(how).out);
  EXPECT_GE(namedFor(kLimit), named);
  EXPECT_LE(namedFor(kLimit - (64 << 20)), named);
}

INSTANTIATE_TEST_SUITE_P(Limits, SoftLimitTest,
                         ::testing::Values(SoftLimitCase{{"AddressSpace"},
                                                         true},
                                           SoftLimitCase{{"Data"}, false}),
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
  std::uint64_t addressSpace;
  bool largeEnvironment;
  unsigned long personality;
  bool stackUnlimited;
};

class RandomLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RandomLayoutTest, LargestNamedIsCreatedEveryTime) {
  const LayoutCase& c = GetParam();
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer lays out memory its own way";
  }
  if (const std::string why = skippedUnderEmulator(EmulatorsToo::Limits);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  if (c.pointers32Only && sizeof(void*) >= 8) {
    GTEST_SKIP() << "where pointers have 64 bits, the gaps bound nothing";
  }
  if (mappedShift() == 0) {
    GTEST_SKIP() << "memory is not laid out at random here";
  }
  Launch how;
  how.addressSpace = c.addressSpace;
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

// --- Broken input and output -----------------------------------------------

struct BrokenOutputCase : Named {
  const char* stdoutPath;
  bool closedBeforeStart;
  std::size_t closedAfterBytes;
  bool ignoreSigpipe;
  int error; // the errno reported, or 0 for an end by SIGPIPE
};

class BrokenOutputTest : public ::testing::TestWithParam<BrokenOutputCase> {};

// Output that nobody can see ends the run at once with one line, even while
// the input stays open and idle: nothing waits for input nobody will send.
TEST_P(BrokenOutputTest, EndsAtOnceWithOneLine) {
  const BrokenOutputCase& c = GetParam();
  Launch how;
  how.input = "3\n";
  for (int i = 0; i < 20'000; ++i) {
    how.input += "word\n";
  }
  how.inputStaysOpen = true;
  how.stdoutPath = c.stdoutPath;
  how.stdoutClosed = c.closedBeforeStart;
  how.outputReadLimit = c.closedAfterBytes;
  how.ignoreSigpipe = c.ignoreSigpipe;
  const Outcome r = launch(how);
  EXPECT_FALSE(r.timedOut);
  if (c.error == 0) {
    EXPECT_EQ(SIGPIPE, r.signal);
    EXPECT_EQ("", r.err);
    return;
  }
  EXPECT_EQ(errorLine("write error", c.error), r.err);
  EXPECT_EQ(1, r.status);
}

constexpr std::size_t kAll = std::string::npos;

INSTANTIATE_TEST_SUITE_P(
    Outputs, BrokenOutputTest,
    ::testing::Values(
        BrokenOutputCase{{"FullDisk"}, "/dev/full", false, kAll, false, ENOSPC},
        BrokenOutputCase{
            {"ClosedPipeSigpipeIgnored"}, nullptr, true, kAll, true, EPIPE},
        BrokenOutputCase{
            {"ClosedPipeDefaultSigpipe"}, nullptr, true, kAll, false, 0},
        BrokenOutputCase{
            {"PipeClosedMidRun"}, nullptr, false, 100'000, true, EPIPE}),
    caseName);

// A reader that leaves while the program waits for input that stays idle:
// nobody can see the turns any more, so the program ends at once, as a
// write to that output would end it. The harness's deadline fails a
// program that waits on.
struct ReaderCase : Named {
  bool ignoreSigpipe;
  bool socket;        // standard output a socket rather than a pipe
  bool terminalInput; // standard input a terminal nobody types into
};

class ReaderLeavesTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderLeavesTest, EndsWhileTheInputIsIdle) {
  Launch how;
  how.input = "2\na\n";
  how.inputStaysOpen = true;
  // All the program writes before it waits: it is waiting when its reader
  // leaves, with nothing more to write.
  how.outputReadLimit =
      (kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt).size();
  // Whether the output is watched is the output's matter, whatever the
  // input is.
  how.stdinTerminal = GetParam().terminalInput;
  if (how.stdinTerminal) {
    how.outputReadLimit = kStart.size();
  }
  how.ignoreSigpipe = GetParam().ignoreSigpipe;
  how.outputSocket = GetParam().socket;
  how.stuckSeconds = 3;
  const Outcome r = launch(how);
  EXPECT_FALSE(r.timedOut);
  if (!GetParam().ignoreSigpipe) {
    EXPECT_EQ(SIGPIPE, r.signal);
    EXPECT_EQ("", r.err);
    return;
  }
  EXPECT_EQ(errorLine("write error", EPIPE), r.err);
  EXPECT_EQ(1, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ReaderLeavesTest,
    ::testing::Values(
        ReaderCase{{"SigpipeAtItsDefault"}, false, false, false},
        ReaderCase{{"SigpipeIgnored"}, true, false, false},
        ReaderCase{{"SocketSigpipeIgnored"}, true, true, false},
        ReaderCase{{"TerminalInSigpipeAtItsDefault"}, false, false, true},
        ReaderCase{{"TerminalInSigpipeIgnored"}, true, false, true}),
    caseName);

// A descriptor of the test's, closed when the test ends however it ends.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int descriptor) : fd(descriptor) {}
  ~OwnedFd() {
    if (fd >= 0) {
      close(fd);
    }
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
};

// A socket that listens, on the loopback or in the abstract namespace of
// Unix sockets (which leaves no file behind).
int listeningSocket(int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_LE(0, fd) << std::strerror(errno);
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0,
              bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address))
        << std::strerror(errno);
  } else {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name =
        "stack-of-strings-test-" + std::to_string(getpid());
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    EXPECT_EQ(
        0, bind(fd, reinterpret_cast<sockaddr*>(&address),
                static_cast<socklen_t>(sizeof(sa_family_t) + 1 + name.size())))
        << std::strerror(errno);
  }
  EXPECT_EQ(0, listen(fd, 1)) << std::strerror(errno);
  return fd;
}

// A read that fails is not the end of the input: no stack is created for
// a size that was never read, and the prompt's line is ended first. Input
// that can never be read fails at once, also where the output is a pipe,
// whose reader the program watches while it waits: it does not wait.
enum class Unreadable {
  Directory,
  Closed,
  WriteEndOfPipe,
  TcpListener,
  UnixListener
};

struct BrokenInputCase : Named {
  Unreadable input;
  int error;
};

class BrokenInputTest : public ::testing::TestWithParam<BrokenInputCase> {};

TEST_P(BrokenInputTest, ReadErrorEndsWithOneErrorLine) {
  Launch how;
  OwnedFd given;
  OwnedFd reader; // of the pipe whose write end is given
  switch (GetParam().input) {
  case Unreadable::Directory:
    how.stdinPath = "/";
    break;
  case Unreadable::Closed:
    if (const std::string why = skippedUnderEmulator(EmulatorsToo::Descriptors);
        !why.empty()) {
      GTEST_SKIP() << why;
    }
    how.stdinClosed = true;
    break;
  case Unreadable::WriteEndOfPipe: {
    int ends[2] = {-1, -1};
    ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
    reader.fd = ends[0]; // a live pipe: its reader is still there
    given.fd = ends[1];
    break;
  }
  case Unreadable::TcpListener:
    given.fd = listeningSocket(AF_INET);
    break;
  case Unreadable::UnixListener:
    given.fd = listeningSocket(AF_UNIX);
    break;
  }
  how.stdinDescriptor = given.fd;
  how.stuckSeconds = 2; // a program that waits for it is stuck
  const Outcome r = launch(how);
  EXPECT_EQ(kStart + "\n", r.out);
  EXPECT_EQ(errorLine("read error", GetParam().error), r.err);
  EXPECT_EQ(1, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenInputTest,
    ::testing::Values(
        BrokenInputCase{{"Directory"}, Unreadable::Directory, EISDIR},
        BrokenInputCase{{"Closed"}, Unreadable::Closed, EBADF},
        BrokenInputCase{{"WriteEndOfAPipe"}, Unreadable::WriteEndOfPipe, EBADF},
        BrokenInputCase{
            {"ListeningTcpSocket"}, Unreadable::TcpListener, ENOTCONN},
        BrokenInputCase{
            {"ListeningUnixSocket"}, Unreadable::UnixListener, EINVAL}),
    caseName);

// Standard input from a file is an ordinary run, whatever standard output
// is, as long as it is another file.
TEST(InputFileTest, ReadIntoAPipe) {
  const ScratchFile input("2 a x\n");
  Launch how;
  how.stdinPath = input.path;
  const Outcome r = launch(how);
  EXPECT_EQ(kPushedAndPopped, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

TEST(InputFileTest, ReadIntoAnotherFile) {
  const ScratchFile input("2 a x\n");
  const ScratchFile output;
  Launch how;
  how.stdinPath = input.path;
  how.stdoutPath = output.path;
  how.stdoutAppends = true;
  const Outcome r = launch(how);
  EXPECT_EQ(kPushedAndPopped, output.contents());
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// A read fails, and then so does the write of what was left: the lost
// output is what the program names. The file takes just the greeting, the
// flush before the failed read; the line end after it is past the limit.
TEST(BothFailTest, TheWriteErrorIsNamed) {
  const ScratchFile output;
  Launch how;
  how.stdinPath = "/";
  how.stdoutPath = output.path;
  how.fileSize = kStart.size();
  const Outcome r = launch(how);
  EXPECT_EQ(kStart, output.contents());
  EXPECT_EQ(errorLine("write error", EFBIG), r.err);
  EXPECT_EQ(1, r.status);
}

// A file-size limit met in the middle of the output is a write error, as a
// full disk is, never a kill: the file holds exactly what fitted.
TEST(FileSizeLimitTest, IsAWriteError) {
  std::string input = "100\n";
  for (int i = 0; i < 2000; ++i) {
    input += "word" + std::to_string(i) + (i % 3 == 2 ? " x\n" : "\n");
  }
  const std::string whole = runWithInput(input).out;
  const ScratchFile output;
  Launch how;
  how.input = input;
  how.stdoutPath = output.path;
  how.fileSize = whole.size() / 2;
  const Outcome r = launch(how);
  EXPECT_EQ(0, r.signal) << "killed";
  EXPECT_EQ(errorLine("write error", EFBIG), r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(whole.substr(0, whole.size() / 2) == output.contents())
      << "not what fitted of the output";
}

// A tmpfs of a test's own, mounted on a scratch folder, unmounted and
// removed when the test ends, however it ends: detached, should anything
// still hold it open.
class TmpfsMount {
public:
  TmpfsMount() {
    if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted = true;
  }
  ~TmpfsMount() {
    if (mounted) {
      umount2(dir.path().c_str(), MNT_DETACH);
    }
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  [[nodiscard]] const std::string& whyNot() const { return reason; }
  [[nodiscard]] std::string file(const char* name) const {
    return dir.path() + "/" + name;
  }

private:
  ScratchDir dir{"mount"}; // removed after the unmount
  bool mounted = false;
  std::string reason;
};

// Two fresh tmpfs mounts give their first files the same inode number:
// the same inode on another device is another file, and an ordinary run.
TEST(InputIsOutputTest, SameInodeOnAnotherDeviceIsAnotherFile) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const TmpfsMount first;
  const TmpfsMount second;
  for (const TmpfsMount* m : {&first, &second}) {
    if (!m->whyNot().empty()) {
      GTEST_SKIP() << m->whyNot();
    }
  }
  const std::string in = first.file("in");
  const std::string out = second.file("out");
  std::ofstream(in) << "2 a x\n";
  std::ofstream(out) << "";
  struct stat inStat {};
  struct stat outStat {};
  stat(in.c_str(), &inStat);
  stat(out.c_str(), &outStat);
  if (inStat.st_ino != outStat.st_ino) {
    GTEST_SKIP() << "the two files have different inode numbers here";
  }
  Launch how;
  how.stdinPath = in.c_str();
  how.stdoutPath = out.c_str();
  how.stdoutAppends = true;
  const Outcome r = launch(how);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  std::string text;
  {
    std::ifstream written(out, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(written),
                std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(kPushedAndPopped, text);
}

// Reading a file while appending to it would never end.
TEST(InputIsOutputTest, RefusedBeforeAnythingIsWritten) {
  const std::string text = "3\na\n";
  const ScratchFile file(text);
  Launch how;
  how.stdinPath = file.path;
  how.stdoutPath = file.path;
  how.stdoutAppends = true;
  // A program that reads its own output would fill the disk.
  how.fileSize = 1 << 20;
  const Outcome r = launch(how);
  EXPECT_EQ("stack-of-strings: input file is output file\n", r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(text, file.contents());
}

} // namespace
