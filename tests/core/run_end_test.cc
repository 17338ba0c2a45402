// How a run ended, in process (run_end.h): the status and the line each
// end makes.
#include "run_end.h"

#include "case_name.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace stack_of_strings {
namespace {

// Each end of a run makes its status, and the line it leaves on standard
// error, said once.
struct ExitCase : Named {
  RunEnd end;
  int status;
  std::string line;
};

class RunExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunExitTest, StatusAndLine) {
  EXPECT_EQ((RunExit{GetParam().status, GetParam().line}),
            exitOf(GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunExitTest,
    ::testing::Values(
        ExitCase{{"InputEnded"}, {RunEnd::How::InputEnded}, 0, ""},
        ExitCase{{"MaxSizeRefusedOnStandardOutput"},
                 {RunEnd::How::MaxSizeRefused},
                 1,
                 ""},
        ExitCase{{"InputIsOutput"},
                 {RunEnd::How::InputIsOutput},
                 1,
                 "stack-of-strings: input file is output file\n"},
        ExitCase{{"ReadFailed"},
                 {RunEnd::How::ReadFailed, EISDIR},
                 1,
                 errorLine("read error", EISDIR)},
        ExitCase{{"WordTooLongIsAReadError"},
                 {RunEnd::How::WordTooLong, ENOMEM},
                 1,
                 errorLine("read error", ENOMEM)},
        ExitCase{{"OutOfMemory"},
                 {RunEnd::How::OutOfMemory},
                 1,
                 "stack-of-strings: memory exhausted\n"},
        ExitCase{{"OutputFailed"},
                 {RunEnd::How::OutputFailed, EPIPE},
                 1,
                 errorLine("write error", EPIPE)}),
    caseName);

} // namespace
} // namespace stack_of_strings
