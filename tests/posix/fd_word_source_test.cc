// Standard input on real descriptors (fd_io.h's FdWordSource): the tied
// output flushed before each wait, failed reads, non-blocking descriptors
// waited for, and signals that interrupt the wait.
#include "fd_io.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stack_of_strings {
namespace {

// The input side on real descriptors: the tied output is flushed before
// every read, which is when the program may wait, and not while buffered
// input lasts.
class FdWordSourceTest : public ::testing::Test {
protected:
  FdWordSourceTest() {
    EXPECT_EQ(0, pipe2(input, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(output, O_CLOEXEC | O_NONBLOCK));
  }
  ~FdWordSourceTest() override {
    for (int fd : {input[0], input[1], output[0], output[1]}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  void send(const std::string& text) const {
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              write(input[1], text.data(), text.size()));
  }
  void endInput() {
    close(input[1]);
    input[1] = -1;
  }
  // What has reached the output's reader so far.
  [[nodiscard]] std::string shown() const {
    char buffer[256];
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
};

TEST_F(FdWordSourceTest, FlushesTheTiedOutputBeforeEachRead) {
  FdOutput out(output[1]);
  FdWordSource source(input[0], out);
  std::string word;
  out.write("first");
  send("a b ");
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("first", shown());
  out.write("second");
  word.clear();
  EXPECT_EQ(WordSource::WordRead::Word, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("b", word);
  EXPECT_EQ("", shown()) << "flushed while buffered input lasted";
  endInput();
  EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
  EXPECT_EQ("second", shown());
}

// Nobody sees the output any more: reading on would only run turns into
// the void.
TEST_F(FdWordSourceTest, FailedFlushEndsTheInput) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  {
    FdOutput out(full);
    FdWordSource source(input[0], out);
    out.write("lost");
    send("a");
    std::string word;
    EXPECT_EQ(WordSource::WordRead::End, source.readWord(word, SIZE_MAX));
    EXPECT_EQ(ENOSPC, out.error());
  }
  close(full);
}

TEST(FdWordSourceFailureTest, FailedReadSaysItsErrno) {
  const int directory = open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, directory);
  FdOutput out(STDERR_FILENO);
  FdWordSource source(directory, out);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Failed, source.readWord(word, SIZE_MAX));
  EXPECT_EQ(EISDIR, source.error());
  close(directory);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A non-blocking descriptor that is empty for now is waited for, in poll()
// and not in a loop around EAGAIN.
TEST_F(FdWordSourceTest, WaitsForAnEmptyNonBlockingDescriptor) {
  fcntl(input[0], F_SETFL, fcntl(input[0], F_GETFL) | O_NONBLOCK);
  FdOutput out(output[1]);
  FdWordSource source(input[0], out);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send("z");
    endInput();
  });
  const double before = threadCpuSeconds();
  std::string word;
  const WordSource::WordRead got = source.readWord(word, SIZE_MAX);
  const double spent = threadCpuSeconds() - before;
  later.join();
  EXPECT_EQ(WordSource::WordRead::Word, got);
  EXPECT_EQ("z", word);
  EXPECT_LT(spent, 0.1);
}

extern "C" void interrupted(int /*signal*/) {}

// A signal whose handler was installed without SA_RESTART interrupts the
// wait (a read, or the poll that watches a pipe's reader) with EINTR; that
// is no failure of the input, and the read goes on. Output to a file is
// not watched, output to a pipe is: both waits are interrupted.
struct InterruptCase : Named {
  bool outputIsPipe;
};

class InterruptedReadTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedReadTest, IsRetried) {
  int input[2];
  int pipeOut[2];
  ASSERT_EQ(0, pipe2(input, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(pipeOut, O_CLOEXEC));
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = interrupted; // and no SA_RESTART
  struct sigaction before {};
  sigaction(SIGUSR2, &action, &before);
  {
    FdOutput out(GetParam().outputIsPipe ? pipeOut[1] : devNull);
    FdWordSource source(input[0], out);
    const pthread_t reader = pthread_self();
    std::thread other([&] {
      for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(reader, SIGUSR2);
      }
      EXPECT_EQ(2, write(input[1], "z ", 2));
    });
    std::string word;
    const WordSource::WordRead got = source.readWord(word, SIZE_MAX);
    other.join();
    EXPECT_EQ(WordSource::WordRead::Word, got) << std::strerror(source.error());
    EXPECT_EQ("z", word);
  }
  sigaction(SIGUSR2, &before, nullptr);
  for (int fd : {input[0], input[1], pipeOut[0], pipeOut[1], devNull}) {
    close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, InterruptedReadTest,
                         ::testing::Values(InterruptCase{{"File"}, false},
                                           InterruptCase{{"Pipe"}, true}),
                         caseName);

} // namespace
} // namespace stack_of_strings
