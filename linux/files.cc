#include "files.h"

#include "proc_text.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace stack_of_strings {

std::uint64_t Files::firstNumber(const std::string& path) {
  const std::string text = contents(path);
  std::string_view rest = text;
  return proc_text::unsignedIn(proc_text::nextField(rest));
}

std::string SystemFiles::contents(const std::string& path) {
  std::string text;
  const int fd = open((under + path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ranOut = ranOut || errno == EMFILE || errno == ENFILE;
    return text;
  }
  // The files of /proc and /sys say no size: read until the end.
  constexpr std::size_t kPiece = 4096;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kPiece);
    const ssize_t got = read(fd, text.data() + had, kPiece);
    if (got < 0 && errno == EINTR) {
      text.resize(had);
      continue;
    }
    text.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) {
      break;
    }
  }
  close(fd);
  return text;
}

} // namespace stack_of_strings
