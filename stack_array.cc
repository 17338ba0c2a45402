#include "stack_array.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

std::size_t index(std::int32_t i) {
  return static_cast<std::size_t>(i);
}

// Copies `piece` to `at` and returns the end of the copy.
char* append(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}

} // namespace

StackArray::StackArray(std::int32_t _maxSize, std::ostream& output)
    : maxSize(_maxSize),
      pstack(std::make_unique<std::string[]>(index(_maxSize))), out(output),
      shown(std::make_unique_for_overwrite<char[]>(kShownBytes)) {
  out << "Creating stack of max size = " << maxSize;
  endLine(out);
}

void StackArray::push(std::string s) {
  if (currentSize == maxSize) {
    emit(out, "push(): Error: stack is full. Abort\n");
    endLine(out);
    return;
  }
  if (shownKept && s.size() + 2 + kHeaderRoom <= shownFrom) {
    shownFrom -= s.size() + 2;
    append(append(shown.get() + shownFrom, s), ", ");
  } else {
    shownKept = false;
  }
  pstack[index(currentSize)] = std::move(s);
  ++currentSize;
  if (currentSize == maxSize) {
    emit(out, "push(): Warning: stack is full.\n");
    endLine(out);
  }
}

std::string StackArray::pop() {
  if (isEmpty()) {
    emit(out, "pop(): Stack is empty. Abort");
    endLine(out);
    return {};
  }
  --currentSize;
  if (isEmpty()) {
    shownFrom = kShownBytes;
    shownKept = true;
  } else if (shownKept) {
    shownFrom += pstack[index(currentSize)].size() + 2;
  }
  // Moving out rather than copying lets a popped long string give its memory
  // back; a free slot is never shown, so nobody can tell the difference.
  return std::move(pstack[index(currentSize)]);
}

bool StackArray::isEmpty() const {
  return currentSize == 0;
}

std::int32_t StackArray::getSize() const {
  return currentSize;
}

void StackArray::printStack() const {
  if (isEmpty()) {
    emit(out, "printStack(): Stack is empty");
    endLine(out);
    return;
  }
  // 64 bits: currentSize * 100 overflows 32 bits past 21 million strings.
  const std::int64_t percent = std::int64_t{currentSize} * 100 / maxSize;

  std::array<char, 4096> chunk; // NOLINT(*-member-init): written before read
  char* at = append(chunk.data(), "printStack(");
  at = std::to_chars(at, at + 20, percent).ptr;
  at = append(at, "% full, top-down): ");
  if (shownKept) {
    // The room kept free in front of the entries takes the header, so the
    // whole report goes out in one write.
    const auto headerSize = static_cast<std::size_t>(at - chunk.data());
    char* from = shown.get() + shownFrom - headerSize;
    std::memcpy(from, chunk.data(), headerSize);
    emit(out, {from, shown.get() + kShownBytes});
    endLine(out);
    return;
  }
  // Gathering short entries in the chunk gives the stream a few large writes
  // instead of two calls per entry.
  for (std::int32_t i = currentSize - 1; i >= 0; --i) {
    const std::string& entry = pstack[index(i)];
    if (entry.size() + 2 > static_cast<std::size_t>(chunk.end() - at)) {
      emit(out, {chunk.data(), at});
      at = chunk.data();
      if (entry.size() + 2 > chunk.size()) {
        emit(out, entry);
        emit(out, ", ");
        continue;
      }
    }
    at = append(at, entry);
    at = append(at, ", ");
  }
  emit(out, {chunk.data(), at});
  endLine(out);
}
