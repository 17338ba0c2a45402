#pragma once

// Files and folders of one test's own, under TMPDIR (or /tmp), removed
// when the test ends, however it ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A template for mkstemp() and mkdtemp(): `what` and six X's in TMPDIR.
inline std::string scratchTemplate(const std::string& what) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir =
      tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  return dir + "/stack-of-strings-" + what + "-XXXXXX";
}

class ScratchFile {
public:
  explicit ScratchFile(const std::string& text = "")
      : name(scratchTemplate("test")), fd(mkstemp(name.data())),
        path(name.c_str()) {
    EXPECT_LE(0, fd) << name;
    EXPECT_EQ(static_cast<ssize_t>(text.size()),
              write(fd, text.data(), text.size()));
  }
  ~ScratchFile() {
    close(fd);
    unlink(name.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  [[nodiscard]] std::string contents() const {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file),
            std::istreambuf_iterator<char>()};
  }

private:
  std::string name;

public:
  int fd; // open for writing, at the end of `text`
  const char* path;
};

// A folder of its own, removed with everything in it.
class ScratchDir {
public:
  explicit ScratchDir(const std::string& what) : name(scratchTemplate(what)) {
    EXPECT_NE(nullptr, mkdtemp(name.data())) << name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(name, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::string& path() const { return name; }

private:
  std::string name;
};
