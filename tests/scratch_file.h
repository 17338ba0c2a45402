#pragma once

// A file of its own for one test, holding `text`, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class ScratchFile {
public:
  explicit ScratchFile(const std::string& text = "") : fd(mkstemp(path)) {
    EXPECT_LE(0, fd);
    EXPECT_EQ(static_cast<ssize_t>(text.size()),
              write(fd, text.data(), text.size()));
  }
  ~ScratchFile() {
    close(fd);
    unlink(path);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  [[nodiscard]] std::string contents() const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file),
            std::istreambuf_iterator<char>()};
  }

  char path[40] = "/tmp/stack-of-strings-test-XXXXXX";
  int fd; // open for writing, at the end of `text`
};
