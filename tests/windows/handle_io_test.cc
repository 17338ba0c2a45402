// Standard output and input on Windows handles (handle_io.h): a pipe, a
// file and NUL take every byte as it is; a reader gone is a write error
// at once; a pipe whose writer closed is the end of the input; the same
// file twice is input that is output.
#include "handle_io.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include <windows.h>

namespace stack_of_strings {
namespace {

// A handle of the test's, closed when the test ends however it ends.
class OwnedHandle {
public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : h(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return h; }
  HANDLE* put() { return &h; }
  void close() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) {
      CloseHandle(h);
    }
    h = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE h;
};

struct Pipe {
  OwnedHandle read;
  OwnedHandle write;
  Pipe() {
    EXPECT_NE(0, CreatePipe(read.put(), write.put(), nullptr, 1 << 20));
  }
};

// A scratch file of the test's own, removed when it ends.
class ScratchPath {
public:
  ScratchPath()
      : path(std::filesystem::temp_directory_path() /
             ("stack-of-strings-test-" + std::to_string(GetCurrentProcessId()) +
              "-" + std::to_string(made++))) {}
  ~ScratchPath() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  ScratchPath(const ScratchPath&) = delete;
  ScratchPath& operator=(const ScratchPath&) = delete;

  [[nodiscard]] OwnedHandle open(DWORD access, DWORD disposition) const {
    return OwnedHandle(
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  std::filesystem::path path;

private:
  static inline int made = 0;
};

// Every byte value, a line end as \n alone, and more than one buffer.
std::string everyByte() {
  std::string text;
  for (int round = 0; round < 600; ++round) {
    for (int b = 0; b < 256; ++b) {
      text += static_cast<char>(b);
    }
    text += '\n';
  }
  return text;
}

std::string readAll(HANDLE from) {
  std::string text;
  char piece[4096];
  DWORD got = 0;
  while (ReadFile(from, piece, sizeof piece, &got, nullptr) != 0 && got > 0) {
    text.append(piece, got);
  }
  return text;
}

TEST(HandleOutputTest, APipeTakesEveryByteAsItIs) {
  const std::string text = everyByte();
  Pipe pipe;
  {
    HandleOutput out(pipe.write.get());
    out.write(text);
    EXPECT_TRUE(out.flush());
  }
  pipe.write.close();
  EXPECT_TRUE(text == readAll(pipe.read.get())) << "bytes differ";
}

TEST(HandleOutputTest, AFileTakesEveryByteAsItIs) {
  const std::string text = everyByte();
  const ScratchPath file;
  {
    const OwnedHandle handle = file.open(GENERIC_WRITE, CREATE_ALWAYS);
    HandleOutput out(handle.get());
    out.write(text);
    EXPECT_TRUE(out.flush());
  }
  const OwnedHandle handle = file.open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_TRUE(text == readAll(handle.get())) << "bytes differ";
}

TEST(HandleOutputTest, NulTakesAnything) {
  const OwnedHandle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  HandleOutput out(nul.get());
  out.write(everyByte());
  EXPECT_TRUE(out.flush());
}

TEST(HandleOutputTest, AReaderGoneIsABrokenPipe) {
  Pipe pipe;
  pipe.read.close();
  HandleOutput out(pipe.write.get());
  out.write("a");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(EPIPE, out.error());
}

TEST(HandleOutputTest, AnInvalidHandleIsABadDescriptor) {
  HandleOutput out(INVALID_HANDLE_VALUE);
  out.write("a");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(EBADF, out.error());
}

TEST(HandleWordSourceTest, ReadsWordsUntilTheWriterCloses) {
  Pipe pipe;
  DWORD written = 0;
  ASSERT_NE(
      0, WriteFile(pipe.write.get(), "3\r\nab cd\r\n", 10, &written, nullptr));
  pipe.write.close();
  Pipe shown;
  HandleOutput out(shown.write.get());
  HandleWordSource in(pipe.read.get(), out);
  EXPECT_EQ(3, in.readNumber().value);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Word, in.readWord(word, SIZE_MAX));
  EXPECT_EQ("ab", word);
  EXPECT_EQ(WordSource::WordRead::Word, in.readWord(word, SIZE_MAX));
  EXPECT_EQ("cd", word);
  EXPECT_EQ(WordSource::WordRead::End, in.readWord(word, SIZE_MAX));
  EXPECT_EQ(0, in.error());
}

TEST(HandleWordSourceTest, TheTiedOutputIsShownBeforeTheRead) {
  Pipe input;
  Pipe shown;
  HandleOutput out(shown.write.get());
  HandleWordSource in(input.read.get(), out);
  out.write("prompt:");
  input.write.close();
  std::string word;
  EXPECT_EQ(WordSource::WordRead::End, in.readWord(word, SIZE_MAX));
  shown.write.close();
  EXPECT_EQ("prompt:", readAll(shown.read.get()));
}

TEST(HandleWordSourceTest, AnInvalidHandleIsAReadError) {
  Pipe shown;
  HandleOutput out(shown.write.get());
  HandleWordSource in(INVALID_HANDLE_VALUE, out);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Failed, in.readWord(word, SIZE_MAX));
  EXPECT_EQ(EBADF, in.error());
}

// A read that succeeds with no bytes is the end of the input, though the
// writer is still there and more follows: what ReadFile gives at a console
// for a line that starts with Ctrl-Z. (Wine's console drops Ctrl-Z before
// any read sees it.) A pipe of messages gives such a read for a message of
// no bytes.
TEST(HandleWordSourceTest, AReadOfNoBytesIsTheEnd) {
  const std::wstring name = L"\\\\.\\pipe\\stack-of-strings-test-" +
                            std::to_wstring(GetCurrentProcessId());
  const OwnedHandle server(
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                       4096, 4096, 0, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, server.get());
  const OwnedHandle client(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, client.get());
  DWORD written = 0;
  for (const std::string_view message : {"2\r\nab\r\n", "", "cd\r\n"}) {
    ASSERT_NE(0,
              WriteFile(client.get(), message.data(),
                        static_cast<DWORD>(message.size()), &written, nullptr));
  }
  Pipe shown;
  HandleOutput out(shown.write.get());
  HandleWordSource in(server.get(), out);
  EXPECT_EQ(2, in.readNumber().value);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Word, in.readWord(word, SIZE_MAX));
  EXPECT_EQ("ab", word);
  EXPECT_EQ(WordSource::WordRead::End, in.readWord(word, SIZE_MAX));
  EXPECT_EQ(0, in.error());
}

// A directory cannot be read, and says so.
TEST(HandleWordSourceTest, ADirectoryIsADirectory) {
  const OwnedHandle directory(
      CreateFileW(L".", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, directory.get());
  Pipe shown;
  HandleOutput out(shown.write.get());
  HandleWordSource in(directory.get(), out);
  std::string word;
  EXPECT_EQ(WordSource::WordRead::Failed, in.readWord(word, SIZE_MAX));
  EXPECT_EQ(EISDIR, in.error());
}

TEST(SameFileTest, TheFileTwiceIsInputThatIsOutput) {
  const ScratchPath file;
  const OwnedHandle out = file.open(GENERIC_WRITE, CREATE_ALWAYS);
  const OwnedHandle in = file.open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_TRUE(sameFile(in.get(), out.get()));
  const ScratchPath other;
  const OwnedHandle elsewhere = other.open(GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_FALSE(sameFile(in.get(), elsewhere.get()));
  Pipe pipe;
  EXPECT_FALSE(sameFile(pipe.read.get(), pipe.write.get()));
}

struct ErrorCase : Named {
  DWORD error;
  int expected;
};

class ErrnoOfTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrnoOfTest, AsTheCoreSaysIt) {
  EXPECT_EQ(GetParam().expected, errnoOf(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrnoOfTest,
    ::testing::Values(
        ErrorCase{{"BrokenPipe"}, ERROR_BROKEN_PIPE, EPIPE},
        ErrorCase{{"NoData"}, ERROR_NO_DATA, EPIPE},
        ErrorCase{
            {"PipeNotConnectedUnderWine"}, ERROR_PIPE_NOT_CONNECTED, EPIPE},
        ErrorCase{{"DiskFull"}, ERROR_DISK_FULL, ENOSPC},
        ErrorCase{{"HandleDiskFull"}, ERROR_HANDLE_DISK_FULL, ENOSPC},
        ErrorCase{{"InvalidHandle"}, ERROR_INVALID_HANDLE, EBADF},
        ErrorCase{{"AccessDenied"}, ERROR_ACCESS_DENIED, EACCES},
        ErrorCase{{"OutOfMemory"}, ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        ErrorCase{{"AnythingElse"}, ERROR_GEN_FAILURE, EIO}),
    caseName);

} // namespace
} // namespace stack_of_strings
