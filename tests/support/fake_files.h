#pragma once

// Files for the memory probe to read that a test hands over as texts, by
// their paths: no /proc of its own written to disk.

#include "files.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace stack_of_strings {

class FakeFiles final : public Files {
public:
  FakeFiles() = default;
  explicit FakeFiles(std::map<std::string, std::string> texts)
      : files(std::move(texts)) {}
  FakeFiles(
      std::initializer_list<std::pair<const std::string, std::string>> texts)
      : files(texts) {}

  void add(const std::string& path, const std::string& text) {
    files[path] = text;
  }
  // From now on, a file that is not there could not be opened for want of
  // a descriptor.
  void runOutOfDescriptors() { ranOut = true; }

  std::string contents(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) {
      missed = missed || ranOut;
      return {};
    }
    return found->second;
  }
  [[nodiscard]] bool descriptorsRanOut() const override { return missed; }

private:
  std::map<std::string, std::string> files;
  bool ranOut = false;
  bool missed = false;
};

} // namespace stack_of_strings
