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

// The report's header, for a percentage from 0 to 100.
constexpr std::string_view kHeadStart = "printStack(";
constexpr std::string_view kHeadEnd = "% full, top-down): ";

std::size_t headerSize(std::int64_t percent) {
  const std::size_t digits = percent < 10 ? 1 : percent < 100 ? 2 : 3;
  return kHeadStart.size() + digits + kHeadEnd.size();
}

char* writeHeader(char* at, std::int64_t percent) {
  at = append(at, kHeadStart);
  at = std::to_chars(at, at + 3, percent).ptr;
  return append(at, kHeadEnd);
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

  if (shownKept) {
    // The header goes in the room kept free in front of the entries, so the
    // whole report leaves in one write. Building it in place rather than
    // copying it there also spares the processor a stall on bytes it has
    // only just stored.
    char* from = shown.get() + shownFrom - headerSize(percent);
    writeHeader(from, percent);
    emit(out, {from, shown.get() + kShownBytes});
    endLine(out);
    return;
  }
  std::array<char, 4096> chunk; // NOLINT(*-member-init): written before read
  char* at = writeHeader(chunk.data(), percent);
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
