// The Windows program's arguments as Windows holds them (program.h's
// utf8Of()): UTF-16 taken as the UTF-8 bytes of what was typed.
#include "program.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace stack_of_strings {
namespace {

struct Utf8Case : Named {
  std::wstring text;
  std::string expected;
};

class Utf8OfTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8OfTest, TheBytesOfWhatWasTyped) {
  EXPECT_EQ(GetParam().expected, utf8Of(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8OfTest,
    ::testing::Values(
        Utf8Case{{"Empty"}, L"", ""}, Utf8Case{{"Ascii"}, L"--help", "--help"},
        Utf8Case{{"Latin"}, L"caf\u00e9", "caf\xc3\xa9"},
        Utf8Case{{"PastTheCodePage"},
                 L"a\u2014b",
                 "a\xe2\x80\x94"
                 "b"},
        Utf8Case{{"PastSixteenBits"}, L"\U0001F600", "\xf0\x9f\x98\x80"},
        Utf8Case{{"HalfAPairAlone"},
                 std::wstring(1, wchar_t{0xD83D}),
                 "\xef\xbf\xbd"}),
    caseName);

} // namespace
} // namespace stack_of_strings
