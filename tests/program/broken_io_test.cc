// Input that cannot be read and output that cannot be written: each ends
// the run at once with one line on standard error.
#include "case_name.h"
#include "descriptors.h"
#include "launch.h"
#include "scratch_file.h"
#include "skips.h"
#include "texts.h"
#include "tmpfs_mount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stack_of_strings {
namespace {

struct BrokenOutputCase : Named {
  Into into;
  const char* path; // with Into::File
  std::size_t closedAfterBytes;
  bool ignoreSigpipe;
  int error; // the errno reported, or 0 for an end by SIGPIPE
};

class BrokenOutputTest : public ::testing::TestWithParam<BrokenOutputCase> {};

// Output that nobody can see ends the run at once with one line, even while
// the input stays open and idle: nothing waits for input nobody will send.
TEST_P(BrokenOutputTest, EndsAtOnceWithOneLine) {
  const BrokenOutputCase& c = GetParam();
  if (c.error == 0) {
    SKIP_WHERE_UNCHECKED(Subject::Signals);
  }
  Launch how;
  how.input = "3\n";
  for (int i = 0; i < 20'000; ++i) {
    how.input += "word\n";
  }
  how.inputStaysOpen = true;
  how.writeTo(c.path, c.into);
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
        BrokenOutputCase{
            {"FullDisk"}, Into::File, "/dev/full", kAll, false, ENOSPC},
        BrokenOutputCase{{"ClosedPipeSigpipeIgnored"},
                         Into::ClosedPipe,
                         nullptr,
                         kAll,
                         true,
                         EPIPE},
        BrokenOutputCase{{"ClosedPipeDefaultSigpipe"},
                         Into::ClosedPipe,
                         nullptr,
                         kAll,
                         false,
                         0},
        BrokenOutputCase{
            {"PipeClosedMidRun"}, Into::Pipe, nullptr, 100'000, true, EPIPE}),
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
  SKIP_WHERE_UNCHECKED(Subject::ReaderWatch);
  Launch how;
  how.input = "2\na\n";
  how.inputStaysOpen = true;
  // All the program writes before it waits: it is waiting when its reader
  // leaves, with nothing more to write.
  how.outputReadLimit =
      (kStart + created(2) + kPrompt + report(50, "a, ") + kPrompt).size();
  // Whether the output is watched is the output's matter, whatever the
  // input is.
  if (GetParam().terminalInput) {
    how.from = From::Terminal;
    how.outputReadLimit = kStart.size();
  }
  how.ignoreSigpipe = GetParam().ignoreSigpipe;
  how.into = GetParam().socket ? Into::Socket : Into::Pipe;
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
    how.readFrom("/");
    break;
  case Unreadable::Closed:
    SKIP_WHERE_UNCHECKED(Subject::Descriptors);
    how.from = From::Closed;
    break;
  case Unreadable::WriteEndOfPipe: {
    int ends[2] = {-1, -1};
    ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
    reader.fd = ends[0]; // a live pipe: its reader is still there
    given.fd = ends[1];
    break;
  }
  case Unreadable::TcpListener:
    SKIP_WHERE_UNCHECKED(Subject::OddInput);
    given.fd = listeningSocket(AF_INET);
    break;
  case Unreadable::UnixListener:
    SKIP_WHERE_UNCHECKED(Subject::OddInput);
    given.fd = listeningSocket(AF_UNIX);
    break;
  }
  if (given.fd >= 0) {
    how.readFromDescriptor(given.fd);
  }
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
struct InputFileCase : Named {
  Into into; // a pipe, or another file
};

class InputFileTest : public ::testing::TestWithParam<InputFileCase> {};

TEST_P(InputFileTest, IsAnOrdinaryRun) {
  const ScratchFile input("2 a x\n");
  const ScratchFile output;
  Launch how;
  how.readFrom(input.path);
  how.writeTo(output.path, GetParam().into);
  const Outcome r = launch(how);
  EXPECT_EQ(pushedAndPopped(),
            GetParam().into == Into::Pipe ? r.out : output.contents());
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InputFileTest,
    ::testing::Values(InputFileCase{{"IntoAPipe"}, Into::Pipe},
                      InputFileCase{{"IntoAnotherFile"}, Into::AppendedFile}),
    caseName);

// A read fails, and then so does the write of what was left: the lost
// output is what the program names. The file takes just the greeting, the
// flush before the failed read; the line end after it is past the limit.
TEST(BothFailTest, TheWriteErrorIsNamed) {
  SKIP_WHERE_UNCHECKED(Subject::FileSize);
  const ScratchFile output;
  Launch how;
  how.readFrom("/");
  how.writeTo(output.path);
  how.limit(Limit::FileSize, kStart.size());
  const Outcome r = launch(how);
  EXPECT_EQ(kStart, output.contents());
  EXPECT_EQ(errorLine("write error", EFBIG), r.err);
  EXPECT_EQ(1, r.status);
}

// A file-size limit met in the middle of the output is a write error, as a
// full disk is, never a kill: the file holds exactly what fitted.
TEST(FileSizeLimitTest, IsAWriteError) {
  SKIP_WHERE_UNCHECKED(Subject::FileSize);
  std::string input = "100\n";
  for (int i = 0; i < 2000; ++i) {
    input += "word" + std::to_string(i) + (i % 3 == 2 ? " x\n" : "\n");
  }
  const std::string whole = runWithInput(input).out;
  const ScratchFile output;
  Launch how;
  how.input = input;
  how.writeTo(output.path);
  how.limit(Limit::FileSize, whole.size() / 2);
  const Outcome r = launch(how);
  EXPECT_EQ(0, r.signal) << "killed";
  EXPECT_EQ(errorLine("write error", EFBIG), r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(whole.substr(0, whole.size() / 2) == output.contents())
      << "not what fitted of the output";
}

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
  how.readFrom(in.c_str());
  how.writeTo(out.c_str(), Into::AppendedFile);
  const Outcome r = launch(how);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  std::string text;
  {
    std::ifstream written(out, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(written),
                std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(pushedAndPopped(), text);
}

// Reading a file while appending to it would never end, however large
// the file: one past 2 GiB is a file like any other on every build,
// 32-bit ones too (whose fstat() says no more of it unless it is built for
// large files).
class InputIsOutputTest : public ::testing::TestWithParam<off_t> {};

TEST_P(InputIsOutputTest, RefusedBeforeAnythingIsWritten) {
  const std::string text = "3\na\n";
  const ScratchFile file(text);
  ASSERT_EQ(0, ftruncate(file.fd, GetParam()));
  Launch how;
  how.readFrom(file.path);
  how.writeTo(file.path, Into::AppendedFile);
  // A program that reads its own output would fill the disk.
  how.limit(Limit::FileSize, 1 << 20);
  const Outcome r = launch(how);
  EXPECT_EQ("stack-of-strings: input file is output file\n", r.err);
  EXPECT_EQ(1, r.status);
  struct stat after {};
  ASSERT_EQ(0, stat(file.path, &after));
  EXPECT_EQ(GetParam(), after.st_size) << "written to";
}

INSTANTIATE_TEST_SUITE_P(Files, InputIsOutputTest,
                         ::testing::Values(off_t{4}, (off_t{1} << 31) + 4096));

} // namespace
} // namespace stack_of_strings
