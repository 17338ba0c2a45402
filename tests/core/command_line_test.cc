// The arguments, in process (command_line.h): the refusal of an argument,
// quoted as GNU programs quote it in the C locale.
#include "command_line.h"

#include "case_name.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace stack_of_strings {
namespace {

struct CommandCase : Named {
  std::vector<std::string_view> arguments;
  Command::Kind kind;
  std::string line;
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, RefusedInOneLine) {
  const Command command = commandOf(GetParam().arguments);
  EXPECT_EQ(GetParam().kind, command.kind);
  EXPECT_EQ(GetParam().line, command.line);
}

// Quoted as GNU programs quote in the C locale: one line, and no byte that
// would control the terminal.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandTest,
    ::testing::Values(CommandCase{{"QuotedSpace"},
                                  {"a b"},
                                  Command::Kind::Refused,
                                  tryHelp("extra operand 'a b'")},
                      CommandCase{{"QuotedNewline"},
                                  {"x\ny"},
                                  Command::Kind::Refused,
                                  tryHelp("extra operand 'x\\ny'")},
                      CommandCase{{"QuotedQuote"},
                                  {"it's"},
                                  Command::Kind::Refused,
                                  tryHelp("extra operand 'it\\'s'")},
                      CommandCase{
                          {"QuotedEveryNamedControl"},
                          {"\a\b\t\n\v\f\r"},
                          Command::Kind::Refused,
                          tryHelp("extra operand '\\a\\b\\t\\n\\v\\f\\r'")},
                      CommandCase{{"QuotedNonAscii"},
                                  {"caf\xc3\xa9"},
                                  Command::Kind::Refused,
                                  tryHelp("extra operand 'caf\\303\\251'")},
                      CommandCase{{"QuotedBackslashAndDelete"},
                                  {"a\\b\x7f"},
                                  Command::Kind::Refused,
                                  tryHelp("extra operand 'a\\\\b\\177'")},
                      CommandCase{{"QuotedOption"},
                                  {"--x\ty"},
                                  Command::Kind::Refused,
                                  tryHelp("unrecognized option '--x\\ty'")}),
    caseName);

// Each system's notes go where a reader of the help looks for them: how
// to end the input beside "Runs until the input ends", the documentation
// on the last line.
TEST(HelpTextTest, TheSystemsNotesInTheirPlaces) {
  const std::string help = helpText({"END-KEY", "DOCS"});
  EXPECT_EQ(0u, help.find("Usage: stack-of-strings [OPTION]\n"));
  EXPECT_NE(std::string::npos,
            help.find("Runs until the input ends (END-KEY).\n"))
      << help;
  EXPECT_TRUE(help.ends_with("\n\nFull documentation: DOCS\n")) << help;
}

} // namespace
} // namespace stack_of_strings
