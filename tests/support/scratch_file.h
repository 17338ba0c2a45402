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

namespace stack_of_strings {

// What the names of everything a test makes outside itself (files,
// folders, mounts, memory cgroups) start with: the project's name and the
// run's tag, so that a run can count what it left, apart from what
// another run on the machine has now. The tag is the environment's
// STACK_OF_STRINGS_TEST_RUN where that is letters, digits and '-', else
// this process's id.
inline std::string scratchPrefix() {
  const char* tag = std::getenv("STACK_OF_STRINGS_TEST_RUN");
  std::string run = tag != nullptr ? tag : "";
  const bool named =
      !run.empty() && run.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-") == std::string::npos;
  if (!named) {
    run = std::to_string(getpid());
  }
  return "stack-of-strings-" + run + "-";
}

// A template for mkstemp() and mkdtemp(): `what` and six X's in TMPDIR.
inline std::string scratchTemplate(const std::string& what) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir =
      tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  return dir + "/" + scratchPrefix() + what + "-XXXXXX";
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

} // namespace stack_of_strings
