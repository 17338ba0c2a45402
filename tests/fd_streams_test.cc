#include "fd_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file of its own for one test, removed afterwards.
class ScratchFile {
public:
  ScratchFile() : fd(mkstemp(path)) { EXPECT_LE(0, fd); }
  ~ScratchFile() {
    close(fd);
    unlink(path);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::string contents() const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file),
            std::istreambuf_iterator<char>()};
  }

  char path[40] = "/tmp/stack-of-strings-test-XXXXXX";
  int fd;
};

// One write into the output buffer: a piece through sputn, or as many
// single characters through sputc.
struct Write {
  std::size_t size;
  bool characterByCharacter = false;
};

struct OutputCase {
  const char* name;
  std::vector<Write> writes;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class FdOutBufTest : public ::testing::TestWithParam<OutputCase> {};

// Whatever the sizes of the pieces, the file gets every byte once, in
// order: each piece is its own run of letters, so a lost, doubled or
// misplaced byte shows.
TEST_P(FdOutBufTest, EveryByteInOrder) {
  ScratchFile file;
  FdOutBuf buf(file.fd);
  std::string expected;
  char letter = 'a';
  for (const Write& w : GetParam().writes) {
    std::string piece(w.size, letter);
    piece.back() = '|';
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    if (w.characterByCharacter) {
      for (char c : piece) {
        ASSERT_EQ(c, buf.sputc(c));
      }
    } else {
      ASSERT_EQ(
          static_cast<std::streamsize>(piece.size()),
          buf.sputn(piece.data(), static_cast<std::streamsize>(piece.size())));
    }
    expected += piece;
  }
  EXPECT_EQ(0, buf.pubsync());
  const std::string written = file.contents();
  EXPECT_EQ(expected.size(), written.size());
  EXPECT_TRUE(expected == written) << "the bytes differ";
  EXPECT_EQ(0, buf.lastError());
}

constexpr std::size_t kFull = kBufferBytes;

INSTANTIATE_TEST_SUITE_P(
    Pieces, FdOutBufTest,
    ::testing::Values(
        OutputCase{"FillsExactlyThenOneMoreCharacter",
                   {{kFull - 10}, {10}, {1, true}}},
        OutputCase{"FillsExactlyThenOneMorePiece", {{kFull - 10}, {10}, {1}}},
        OutputCase{"OneLargerThanTheRoomLeft", {{100}, {kFull - 99}, {5}}},
        OutputCase{"WholeBufferWhenEmpty", {{kFull}, {kFull}}},
        OutputCase{"LargePieceAfterBufferedBytes", {{3}, {3 * kFull}, {3}}},
        OutputCase{"CharactersAcrossTheEdge", {{kFull + 10, true}}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Once a write has failed, so does every later one, and every sync: the
// failure cannot be hidden by a sync that finds nothing left to write.
TEST(FdOutBufFailureTest, FailedWriteSticks) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  FdOutBuf buf(full);
  EXPECT_EQ(3, buf.sputn("abc", 3));
  EXPECT_EQ(-1, buf.pubsync());
  EXPECT_EQ(ENOSPC, buf.lastError());
  EXPECT_EQ(FdOutBuf::traits_type::eof(), buf.sputc('x'));
  EXPECT_EQ(0, buf.sputn("abc", 3));
  EXPECT_EQ(-1, buf.pubsync());
  EXPECT_EQ(ENOSPC, buf.lastError());
  close(full);
}

TEST(FdOutBufFailureTest, FailedLargeWriteSticks) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
  close(ends[0]);
  FdOutBuf buf(ends[1]);
  const std::string large(2 * kFull, 'w');
  EXPECT_EQ(
      0, buf.sputn(large.data(), static_cast<std::streamsize>(large.size())));
  EXPECT_EQ(EPIPE, buf.lastError());
  EXPECT_EQ(-1, buf.pubsync());
  EXPECT_EQ(0, buf.sputn("a", 1));
  close(ends[1]);
}

// Counts the syncs the input side asks of the output.
class CountingOutput : public std::streambuf {
public:
  explicit CountingOutput(int result) : syncResult(result) {}
  int syncs = 0;

protected:
  int sync() override {
    ++syncs;
    return syncResult;
  }

private:
  int syncResult;
};

class FdInBufTest : public ::testing::Test {
protected:
  FdInBufTest() { EXPECT_EQ(0, pipe2(ends, O_CLOEXEC)); }
  ~FdInBufTest() override {
    close(ends[0]);
    if (ends[1] >= 0) {
      close(ends[1]);
    }
  }

  void send(const std::string& text) const {
    ASSERT_EQ(static_cast<ssize_t>(text.size()),
              write(ends[1], text.data(), text.size()));
  }
  void endInput() {
    close(ends[1]);
    ends[1] = -1;
  }

  int ends[2] = {-1, -1};
};

// The output is synced before every read, which is when the program may
// wait, and not while buffered input lasts.
TEST_F(FdInBufTest, SyncsTheOutputBeforeEachRead) {
  CountingOutput output(0);
  FdInBuf in(ends[0], output);
  send("hey");
  EXPECT_EQ('h', in.sbumpc());
  EXPECT_EQ(1, output.syncs);
  EXPECT_EQ('e', in.sbumpc());
  EXPECT_EQ('y', in.sbumpc());
  EXPECT_EQ(1, output.syncs);
  endInput();
  EXPECT_EQ(FdInBuf::traits_type::eof(), in.sgetc());
  EXPECT_EQ(2, output.syncs);
}

// Nobody sees the output any more: reading on would only run turns into
// the void.
TEST_F(FdInBufTest, FailedSyncEndsTheInput) {
  CountingOutput output(-1);
  FdInBuf in(ends[0], output);
  send("hey");
  EXPECT_EQ(FdInBuf::traits_type::eof(), in.sgetc());
}

TEST(FdInBufFailureTest, FailedReadThrowsItsErrno) {
  const int directory = open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, directory);
  CountingOutput output(0);
  FdInBuf in(directory, output);
  try {
    in.sgetc();
    ADD_FAILURE() << "a failed read looked like input";
  } catch (const std::system_error& e) {
    EXPECT_EQ(EISDIR, e.code().value());
  }
  close(directory);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A non-blocking descriptor that is empty for now is waited for, in poll()
// and not in a loop around EAGAIN.
TEST_F(FdInBufTest, WaitsForAnEmptyNonBlockingDescriptor) {
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  CountingOutput output(0);
  FdInBuf in(ends[0], output);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send("z");
  });
  const double before = threadCpuSeconds();
  const int got = in.sgetc();
  const double spent = threadCpuSeconds() - before;
  later.join();
  EXPECT_EQ('z', got);
  EXPECT_LT(spent, 0.1);
}

} // namespace
