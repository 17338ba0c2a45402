#include "proc_text.h"

#include <algorithm>
#include <charconv>

namespace stack_of_strings::proc_text {

std::string_view nextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

std::string_view nextField(std::string_view& text) {
  std::size_t from = 0;
  while (from < text.size() && isBlank(text[from])) {
    ++from;
  }
  std::size_t to = from;
  while (to < text.size() && !isBlank(text[to])) {
    ++to;
  }
  const std::string_view field = text.substr(from, to - from);
  text.remove_prefix(to);
  return field;
}

std::uint64_t unsignedIn(std::string_view field, int base) {
  std::uint64_t value = 0;
  const char* last = field.data() + field.size();
  const auto [end, error] = std::from_chars(field.data(), last, value, base);
  if (error != std::errc() || end != last || field.empty()) {
    return kUnknown;
  }
  return value;
}

bool inList(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == item) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string unescaped(std::string_view field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) {
      return at < field.size() && field[at] >= '0' && field[at] <= '7';
    };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      path +=
          static_cast<char>((field[i + 1] - '0') * 64 +
                            (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    path += field[i];
  }
  return path;
}

std::uint64_t processorsIn(std::string_view list) {
  list = nextField(list);
  std::uint64_t highest = kUnknown;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view range = list.substr(0, comma);
    const std::uint64_t last = unsignedIn(range.substr(range.find('-') + 1));
    if (last == kUnknown) {
      return kUnknown;
    }
    highest = highest == kUnknown ? last : std::max(highest, last);
    list.remove_prefix(comma == std::string_view::npos ? list.size()
                                                       : comma + 1);
  }
  return highest == kUnknown ? kUnknown : highest + 1;
}

std::uint64_t bytesOfKibLine(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::string_view line = nextLine(text);
    if (line.substr(0, key.size()) != key) {
      continue;
    }
    line.remove_prefix(key.size());
    const std::uint64_t kib = unsignedIn(nextField(line));
    return kib <= kUnknown / 1024 ? kib * 1024 : kUnknown;
  }
  return kUnknown;
}

std::uint64_t statValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::string_view line = nextLine(text);
    if (nextField(line) == key) {
      return unsignedIn(nextField(line));
    }
  }
  return kUnknown;
}

} // namespace stack_of_strings::proc_text
