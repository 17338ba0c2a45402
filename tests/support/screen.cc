#include "screen.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace stack_of_strings {

namespace {

// An escape's number, or 1 where it has none: ESC [ C moves one column.
std::size_t countOf(std::string_view digits) {
  std::size_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return 1;
    }
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return digits.empty() ? 1 : n;
}

} // namespace

std::string screenOf(std::string_view bytes) {
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    std::string& line = lines[row];
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (c == '\n') {
      ++row;
      if (row == lines.size()) {
        lines.emplace_back();
      }
      continue;
    }
    if (c == '\b') {
      column -= column > 0 ? 1 : 0;
      continue;
    }
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
      // A window's title, to BEL: nothing on the screen.
      const std::size_t end = bytes.find('\a', i);
      i = end == std::string_view::npos ? bytes.size() : end;
      continue;
    }
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() &&
             (bytes[end] < '@' || bytes[end] > '~')) { // to the final byte
        ++end;
      }
      if (end == bytes.size()) {
        break;
      }
      const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      switch (bytes[end]) {
      case 'K':
        if (parameters.empty() || parameters == "0") {
          line.resize(std::min(line.size(), column));
        }
        break;
      case 'C':
        column += countOf(parameters);
        break;
      case 'D':
        column -= std::min(column, countOf(parameters));
        break;
      default:
        break;
      }
      i = end;
      continue;
    }
    if (line.size() <= column) {
      line.resize(column + 1, ' ');
    }
    line[column++] = c;
  }
  // Each line without its blanks at the end, then the empty lines below
  // the last dropped.
  std::string screen;
  for (const std::string& line : lines) {
    screen.append(line, 0, line.find_last_not_of(' ') + 1);
    screen += '\n';
  }
  screen.resize(screen.find_last_not_of('\n') + 1);
  if (!screen.empty()) {
    screen += '\n';
  }
  return screen;
}

} // namespace stack_of_strings
