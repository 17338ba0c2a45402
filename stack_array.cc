#include "stack_array.h"

#include "line_output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iostream>
#include <limits>
#include <string_view>
#include <utility>

namespace {

std::size_t slot(std::int32_t i) {
  return static_cast<std::size_t>(i);
}

} // namespace

StackArray::StackArray(std::int32_t _maxSize)
    : StackArray(_maxSize, std::cout) {}

StackArray::StackArray(std::int32_t _maxSize, std::ostream& output)
    : maxSize(_maxSize),
      pstack(std::make_unique<std::string[]>(slot(_maxSize))), out(output) {
  out << "Creating stack of max size = " << maxSize;
  endLine(out);
}

std::int32_t StackArray::largestCapacity(std::uint64_t memoryBytes) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::numeric_limits<std::int32_t>::max(),
                              memoryBytes / sizeof(std::string)));
}

void StackArray::push(std::string s) {
  if (currentSize == maxSize) {
    emit(out, "push(): Error: stack is full. Abort\n");
    endLine(out);
    return;
  }
  rendered.pushed(s);
  std::string& top = pstack[slot(currentSize)];
  keptText = keptText - top.size() + s.size();
  top = std::move(s);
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
    rendered.clear();
  } else {
    rendered.popped(pstack[slot(currentSize)].size());
  }
  return pstack[slot(currentSize)];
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
  if (rendered.complete()) {
    emit(out, rendered.report(percent));
    endLine(out);
    return;
  }
  // Gathering short entries in a chunk gives the stream a few large writes
  // instead of two calls per entry.
  std::array<char, 4096> chunk; // NOLINT(*-member-init): written before read
  char* at = writeReportHeader(chunk.data(), percent);
  for (std::int32_t i = currentSize - 1; i >= 0; --i) {
    const std::string& entry = pstack[slot(i)];
    if (entry.size() + 2 > static_cast<std::size_t>(chunk.end() - at)) {
      emit(out, {chunk.data(), at});
      at = chunk.data();
      if (entry.size() + 2 > chunk.size()) {
        emit(out, entry);
        emit(out, ", ");
        continue;
      }
    }
    at = std::copy(entry.begin(), entry.end(), at);
    *at++ = ',';
    *at++ = ' ';
  }
  emit(out, {chunk.data(), at});
  endLine(out);
}
