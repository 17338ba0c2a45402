// The program's arguments: --help, --version, and what GNU's rules
// refuse, answered without a look at standard input.
#include "case_name.h"
#include "launch.h"
#include "skips.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// What an argument has the program write on standard output: nothing, or
// the help or the version, each checked by its parts.
enum class Says { Nothing, Help, Version };

void expectParts(const std::string& text, const std::string& first,
                 std::initializer_list<const char*> parts) {
  EXPECT_EQ(0u, text.find(first)) << text;
  for (const char* part : parts) {
    EXPECT_NE(std::string::npos, text.find(part)) << part;
  }
}

// An argument is answered without a look at standard input, which stays
// open and idle: a program that started the dialogue would greet and wait.
struct ArgumentCase : Named {
  std::vector<std::string> arguments;
  Says says;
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
  switch (c.says) {
  case Says::Nothing:
    EXPECT_EQ("", r.out);
    break;
  case Says::Help:
    // Each system's way to end the input, and its documentation: a man
    // page, or the README beside the Windows program.
    if (windowsProgram() != nullptr) {
      expectParts(
          r.out, "Usage: stack-of-strings [OPTION]\n",
          {"--help", "--version",
           "Exit status:", "(Ctrl-Z then Enter at a console)",
           "\nFull documentation: README.txt, beside stack-of-strings.exe\n"});
      break;
    }
    expectParts(r.out, "Usage: stack-of-strings [OPTION]\n",
                {"--help", "--version",
                 "Exit status:", "(Ctrl-D at a terminal)",
                 "\nFull documentation: man stack-of-strings\n"});
    break;
  case Says::Version:
    expectParts(r.out, "stack-of-strings " PROGRAM_VERSION "\n",
                {"Copyright", "License: MIT", "NO WARRANTY"});
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(
        ArgumentCase{{"Help"}, {"--help"}, Says::Help, "", 0},
        ArgumentCase{
            {"HelpBeforeAnother"}, {"--help", "--bogus"}, Says::Help, "", 0},
        ArgumentCase{{"Version"}, {"--version"}, Says::Version, "", 0},
        ArgumentCase{{"VersionAbbreviated"}, {"--vers"}, Says::Version, "", 0},
        ArgumentCase{{"HelpAbbreviated"}, {"--h"}, Says::Help, "", 0},
        ArgumentCase{
            {"HelpAfterAnOperand"}, {"x", "--help"}, Says::Help, "", 0},
        ArgumentCase{{"UnknownBeforeHelpActsFirst"},
                     {"--bogus", "--help"},
                     Says::Nothing,
                     tryHelp("unrecognized option '--bogus'"),
                     2},
        ArgumentCase{{"FirstOfTwoOperandsNamed"},
                     {"a", "b"},
                     Says::Nothing,
                     tryHelp("extra operand 'a'"),
                     2},
        ArgumentCase{{"OperandAfterTheEndOfOptions"},
                     {"--", "x"},
                     Says::Nothing,
                     tryHelp("extra operand 'x'"),
                     2},
        ArgumentCase{{"HelpAfterTheEndOfOptionsIsAnOperand"},
                     {"--", "--help"},
                     Says::Nothing,
                     tryHelp("extra operand '--help'"),
                     2},
        ArgumentCase{{"NotAnAbbreviation"},
                     {"--helpx"},
                     Says::Nothing,
                     tryHelp("unrecognized option '--helpx'"),
                     2},
        ArgumentCase{{"UnknownOption"},
                     {"--bogus"},
                     Says::Nothing,
                     tryHelp("unrecognized option '--bogus'"),
                     2},
        ArgumentCase{{"UnknownBeforeHelp"},
                     {"-h", "--help"},
                     Says::Nothing,
                     tryHelp("unrecognized option '-h'"),
                     2},
        ArgumentCase{{"Operand"},
                     {"10"},
                     Says::Nothing,
                     tryHelp("extra operand '10'"),
                     2},
        ArgumentCase{{"LoneDashIsAnOperand"},
                     {"-"},
                     Says::Nothing,
                     tryHelp("extra operand '-'"),
                     2},
        ArgumentCase{{"EmptyOperand"},
                     {""},
                     Says::Nothing,
                     tryHelp("extra operand ''"),
                     2},
        // Quoted as GNU programs quote in the C locale: one line, and no
        // byte that would control the terminal.
        ArgumentCase{{"QuotedEscapeSequence"},
                     {"\033]0;pwned\a"},
                     Says::Nothing,
                     tryHelp("extra operand '\\033]0;pwned\\a'"),
                     2},
        // What was typed, in UTF-8, each byte past ASCII in octal: on
        // Windows too, whose code page has no byte for most of it.
        ArgumentCase{{"TypedInUtf8"},
                     {"caf\xc3\xa9", "x"},
                     Says::Nothing,
                     tryHelp("extra operand 'caf\\303\\251'"),
                     2},
        ArgumentCase{{"PastWhatACodePageHolds"},
                     {"a\xe2\x80\x94"
                      "b"},
                     Says::Nothing,
                     tryHelp("extra operand 'a\\342\\200\\224b'"),
                     2}),
    caseName);

// "--" ends the options, and with nothing after it the program runs as it
// does without arguments.
TEST(ArgumentTest, EndOfOptionsAloneRunsTheDialogue) {
  Launch how;
  how.arguments = {"--"};
  how.input = "2 a x\n";
  const Outcome r = launch(how);
  EXPECT_EQ(pushedAndPopped(), r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

// --help and --version check their one write as the dialogue does.
TEST(ArgumentOutputTest, VersionOnAFullDiskIsAWriteError) {
  Launch how;
  how.arguments = {"--version"};
  how.writeTo("/dev/full");
  const Outcome r = launch(how);
  EXPECT_EQ(errorLine("write error", ENOSPC), r.err);
  EXPECT_EQ(1, r.status);
}

} // namespace
} // namespace stack_of_strings
