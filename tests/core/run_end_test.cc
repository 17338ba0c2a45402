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
