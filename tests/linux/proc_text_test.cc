// Scanning the text of /proc (proc_text.h): lines in kB, and whole
// fields of digits.
#include "case_name.h"
#include "memory_budget.h"
#include "proc_text.h"
#include "proc_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace stack_of_strings {

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

struct KibCase : Named {
  std::string text;
  const char* key;
  std::uint64_t expected;
};

class KibValueTest : public ::testing::TestWithParam<KibCase> {};

TEST_P(KibValueTest, ReadsTheLineInBytes) {
  EXPECT_EQ(GetParam().expected,
            proc_text::bytesOfKibLine(GetParam().text, GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KibValueTest,
    ::testing::Values(
        KibCase{
            {"MemAvailable"}, kMeminfo, "MemAvailable:", 24349476ULL * 1024},
        KibCase{{"OlderKernelWithoutIt"},
                "MemTotal:       24680700 kB\nMemFree:        24152316 kB\n",
                "MemAvailable:",
                kUnknown},
        KibCase{{"VmSizeAfterWordsWithoutNumbers"},
                kStatus,
                "VmSize:",
                5872ULL * 1024},
        KibCase{{"VmData"}, kStatus, "VmData:", 392ULL * 1024},
        KibCase{{"NotANumber"}, "VmData:\tlots kB\n", "VmData:", kUnknown},
        KibCase{{"LastLineWithoutANewline"},
                "VmSize:\t 7 kB",
                "VmSize:",
                7ULL * 1024},
        KibCase{{"Empty"}, "", "MemAvailable:", kUnknown}),
    caseName);

// Both bases of the one parser: a whole field of digits, or none.
struct UnsignedCase : Named {
  const char* field;
  int base;
  std::uint64_t expected;
};

class UnsignedInTest : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(UnsignedInTest, WholeFieldOrNone) {
  EXPECT_EQ(GetParam().expected,
            proc_text::unsignedIn(GetParam().field, GetParam().base));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedInTest,
    ::testing::Values(
        UnsignedCase{{"Decimal"}, "209715200", 10, 209715200},
        UnsignedCase{{"Hexadecimal"}, "f7f12000", 16, 0xf7f12000},
        UnsignedCase{{"HexadecimalIsNotDecimal"}, "f7f12000", 10, kUnknown},
        UnsignedCase{{"Max"}, "max", 10, kUnknown},
        UnsignedCase{{"Empty"}, "", 10, kUnknown},
        UnsignedCase{{"TrailingBytes"}, "12kB", 10, kUnknown},
        UnsignedCase{{"Signed"}, "-1", 10, kUnknown},
        UnsignedCase{
            {"PastSixtyFourBits"}, "18446744073709551616", 10, kUnknown},
        UnsignedCase{
            {"LargestSixtyFourBits"}, "ffffffffffffffff", 16, UINT64_MAX}),
    caseName);

// The processors a list names, up to the highest: the kernel keeps a
// charge batch on each it may bring online.
struct ProcessorsCase : Named {
  const char* list;
  std::uint64_t expected;
};

class ProcessorsInTest : public ::testing::TestWithParam<ProcessorsCase> {};

TEST_P(ProcessorsInTest, UpToTheHighest) {
  EXPECT_EQ(GetParam().expected, proc_text::processorsIn(GetParam().list));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ProcessorsInTest,
    ::testing::Values(ProcessorsCase{{"OneRange"}, "0-14\n", 15},
                      ProcessorsCase{{"One"}, "0\n", 1},
                      ProcessorsCase{{"RangesAndOnes"}, "0,2-5,7\n", 8},
                      ProcessorsCase{{"HighestFirst"}, "8-9,0-3", 10},
                      ProcessorsCase{{"Empty"}, "", kUnknown},
                      ProcessorsCase{{"NotAList"}, "none\n", kUnknown}),
    caseName);

} // namespace
} // namespace stack_of_strings
