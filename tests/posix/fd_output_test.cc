// Standard output on real descriptors (fd_io.h's FdOutput): every byte
// in order whatever the pieces, failures that stick, and writes that
// signals interrupt, taken up again.
#include "fd_io.h"

#include "case_name.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {
namespace {

// One write into the output: a piece of text, or a line end.
struct Write {
  std::size_t size; // 0: a line end
};

struct OutputCase : Named {
  std::vector<Write> writes;
};

class FdOutputTest : public ::testing::TestWithParam<OutputCase> {};

// Whatever the sizes of the pieces, the file gets every byte once, in
// order: each piece is its own run of letters, so a lost, doubled or
// misplaced byte shows.
TEST_P(FdOutputTest, EveryByteInOrder) {
  ScratchFile file;
  std::string expected;
  {
    FdOutput out(file.fd);
    char letter = 'a';
    for (const Write& w : GetParam().writes) {
      if (w.size == 0) {
        out.endLine();
        expected += '\n';
        continue;
      }
      std::string piece(w.size, letter);
      piece.back() = '|';
      letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
      out.write(piece);
      expected += piece;
    }
    EXPECT_EQ(0, out.error());
  } // and flushed as it goes
  const std::string written = file.contents();
  EXPECT_EQ(expected.size(), written.size());
  EXPECT_TRUE(expected == written) << "the bytes differ";
}

constexpr std::size_t kFull = kBufferBytes;

INSTANTIATE_TEST_SUITE_P(
    Pieces, FdOutputTest,
    ::testing::Values(
        OutputCase{{"FillsExactlyThenALineEnd"}, {{kFull - 10}, {10}, {0}}},
        OutputCase{{"FillsExactlyThenOneMorePiece"}, {{kFull - 10}, {10}, {1}}},
        OutputCase{{"OneLargerThanTheRoomLeft"}, {{100}, {kFull - 99}, {5}}},
        OutputCase{{"WholeBufferWhenEmpty"}, {{kFull}, {kFull}}},
        OutputCase{{"LargePieceAfterBufferedBytes"}, {{3}, {3 * kFull}, {3}}},
        OutputCase{{"LineEndsAcrossTheEdge"}, {{kFull - 1}, {0}, {0}, {2}}}),
    caseName);

// Once a write has failed, so does every later one, and every flush: the
// failure cannot be hidden by a flush that finds nothing left to write.
TEST(FdOutputFailureTest, FailedWriteSticks) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  {
    FdOutput out(full);
    out.write("abc");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(ENOSPC, out.error());
    out.write("abc");
    out.writeNumber(12);
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(ENOSPC, out.error());
  }
  close(full);
}

TEST(FdOutputFailureTest, FailedLargeWriteSticks) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
  close(ends[0]);
  {
    FdOutput out(ends[1]);
    out.write(std::string(2 * kFull, 'w'));
    EXPECT_EQ(EPIPE, out.error());
    EXPECT_FALSE(out.flush());
  }
  close(ends[1]);
}

extern "C" void interruptedWrite(int /*signal*/) {}

// A write that waits on a full pipe and is interrupted by a signal whose
// handler was installed without SA_RESTART (EINTR, or a write cut short) is
// taken up again where it stopped: every byte arrives once, in order, and
// nothing is reported. So is the wait in poll() where someone left the
// descriptor non-blocking, and so is a last line written whole, on
// standard error as much as on standard output.
struct InterruptedCase : Named {
  bool nonBlocking;
  bool whole; // by writeWhole(), not through an FdOutput
};
class InterruptedWriteTest : public ::testing::TestWithParam<InterruptedCase> {
};

TEST_P(InterruptedWriteTest, IsTakenUpAgain) {
  int ends[2];
  ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
  if (GetParam().nonBlocking) {
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  }
  struct sigaction action {};
  action.sa_handler = interruptedWrite; // and no SA_RESTART
  struct sigaction before {};
  sigaction(SIGUSR2, &action, &before);
  std::string text(4 * kFull + 123, 'w');
  for (std::size_t i = 0; i < text.size(); i += 7) {
    text[i] = static_cast<char>('a' + i % 26);
  }
  int error = -1;
  std::thread writer([&] {
    if (GetParam().whole) {
      writeWhole(ends[1], text);
      error = 0;
    } else {
      FdOutput out(ends[1]);
      out.write(text);
      out.flush();
      error = out.error();
    }
    close(ends[1]); // the end of what the reader gets
  });
  // The pipe fills at once; the writer then waits in write() with nothing
  // written, where each signal interrupts it.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(writer.native_handle(), SIGUSR2);
  }
  std::string received;
  char buffer[4096];
  while (received.size() < text.size()) {
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  writer.join();
  sigaction(SIGUSR2, &before, nullptr);
  close(ends[0]);
  EXPECT_EQ(0, error) << std::strerror(error);
  EXPECT_EQ(text.size(), received.size());
  EXPECT_TRUE(text == received) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, InterruptedWriteTest,
    ::testing::Values(InterruptedCase{{"Blocking"}, false, false},
                      InterruptedCase{{"NonBlocking"}, true, false},
                      InterruptedCase{{"LastLineWrittenWhole"}, false, true},
                      InterruptedCase{{"LastLineNonBlocking"}, true, true}),
    caseName);

} // namespace
} // namespace stack_of_strings
