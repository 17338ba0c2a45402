// The arguments and the end of a run, in process (command_line.h,
// run_end.h): the refusal of an argument, quoted as GNU programs quote it
// in the C locale, and the status and the line each end of a run makes.
#include "command_line.h"
#include "run_end.h"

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

// Each end of a run makes its status, and the line it leaves on standard
// error, said once.
struct EndingCase : Named {
  RunEnd end;
  int status;
  std::string line;
};

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, StatusAndLine) {
  EXPECT_EQ((Ending{GetParam().status, GetParam().line}),
            endingOf(GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndingTest,
    ::testing::Values(
        EndingCase{{"InputEnded"}, {RunEnd::How::InputEnded}, 0, ""},
        EndingCase{{"MaxSizeRefusedOnStandardOutput"},
                   {RunEnd::How::MaxSizeRefused},
                   1,
                   ""},
        EndingCase{{"InputIsOutput"},
                   {RunEnd::How::InputIsOutput},
                   1,
                   "stack-of-strings: input file is output file\n"},
        EndingCase{{"ReadFailed"},
                   {RunEnd::How::ReadFailed, EISDIR},
                   1,
                   errorLine("read error", EISDIR)},
        EndingCase{{"WordTooLongIsAReadError"},
                   {RunEnd::How::WordTooLong, ENOMEM},
                   1,
                   errorLine("read error", ENOMEM)},
        EndingCase{{"OutOfMemory"},
                   {RunEnd::How::OutOfMemory},
                   1,
                   "stack-of-strings: memory exhausted\n"},
        EndingCase{{"OutputFailed"},
                   {RunEnd::How::OutputFailed, EPIPE},
                   1,
                   errorLine("write error", EPIPE)}),
    caseName);

} // namespace
} // namespace stack_of_strings
