#pragma once

// The seam through which the memory probe reads its files: the system's
// own, or whatever texts its caller hands over in their place.

#include <cstdint>
#include <string>
#include <utility>

namespace stack_of_strings {

class Files {
public:
  // The whole of the file at `path`; empty where it cannot be read.
  virtual std::string contents(const std::string& path) = 0;
  // Whether a file could not be opened for want of a descriptor: then what
  // it would have said is not known to be nothing.
  [[nodiscard]] virtual bool descriptorsRanOut() const = 0;

  // The first field of the file as a number; proc_text::kUnknown for "max",
  // for a missing file and for anything else that is not a number.
  std::uint64_t firstNumber(const std::string& path);

protected:
  Files() = default;
  Files(const Files&) = default;
  Files& operator=(const Files&) = default;
  ~Files() = default;
};

// The system's files, every path read below `root` (empty for this
// machine's own, or a directory laid out like them).
class SystemFiles final : public Files {
public:
  explicit SystemFiles(std::string root = {}) : under(std::move(root)) {}

  std::string contents(const std::string& path) override;
  [[nodiscard]] bool descriptorsRanOut() const override { return ranOut; }

private:
  std::string under;
  bool ranOut = false;
};

} // namespace stack_of_strings
