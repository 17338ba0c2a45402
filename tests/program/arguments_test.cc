// The program's arguments: --help, --version, and what GNU's rules
// refuse, answered without a look at standard input.
#include "case_name.h"
#include "child_process.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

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
  how.writeTo("/dev/full");
  const Outcome r = launch(how);
  EXPECT_EQ(errorLine("write error", ENOSPC), r.err);
  EXPECT_EQ(1, r.status);
}

} // namespace
} // namespace stack_of_strings
