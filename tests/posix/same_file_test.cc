// Whether the dialogue may read standard input and write standard output
// (fd_io.h's inputAgainstOutput()), from what fstat() said of each, and
// fileOf() on real files.
#include "fd_io.h"

#include "case_name.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace stack_of_strings {
namespace {

using How = RunEnd::How;

const FileOf kFile{0, true, 8, 100};
const FileOf kOtherFile{0, true, 8, 101};
const FileOf kOtherDevice{0, true, 9, 100};
const FileOf kPipe{0, false, 12, 100};
const FileOf kClosed{EBADF};
const FileOf kTooLarge{EOVERFLOW};

// One regular file is refused; where either could not be told apart, the
// run does not go on as if they were different files; a closed one is
// left to its read or write.
struct SameFileCase : Named {
  FileOf in;
  FileOf out;
  std::optional<RunEnd> expected;
};

class InputAgainstOutputTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(InputAgainstOutputTest, RefusedOnlyWhereItCannotGoOn) {
  EXPECT_EQ(GetParam().expected,
            inputAgainstOutput(GetParam().in, GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Files, InputAgainstOutputTest,
    ::testing::Values(
        SameFileCase{{"OneFile"}, kFile, kFile, RunEnd{How::InputIsOutput}},
        SameFileCase{{"TwoFiles"}, kFile, kOtherFile, std::nullopt},
        SameFileCase{
            {"SameNumberOtherDevice"}, kFile, kOtherDevice, std::nullopt},
        SameFileCase{{"InputAPipe"}, kPipe, kPipe, std::nullopt},
        SameFileCase{{"InputClosed"}, kClosed, kFile, std::nullopt},
        SameFileCase{{"OutputClosed"}, kFile, kClosed, std::nullopt},
        SameFileCase{{"InputNotTold"},
                     kTooLarge,
                     kFile,
                     RunEnd{How::ReadFailed, EOVERFLOW}},
        SameFileCase{{"OutputNotTold"},
                     kFile,
                     kTooLarge,
                     RunEnd{How::OutputFailed, EOVERFLOW}},
        SameFileCase{
            {"OutputNotToldBesideAPipe"}, kPipe, kTooLarge, std::nullopt}),
    caseName);

// fileOf() tells one file by two descriptors, and a closed descriptor.
TEST(FileOfTest, OneFileByTwoDescriptors) {
  const ScratchFile file("text");
  const int again = open(file.path, O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, again);
  const FileOf a = fileOf(file.fd);
  const FileOf b = fileOf(again);
  close(again);
  EXPECT_EQ(0, a.error);
  EXPECT_TRUE(a.regular);
  EXPECT_EQ(a.device, b.device);
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ(EBADF, fileOf(again).error);
}

} // namespace
} // namespace stack_of_strings
