#include "stack_array.h"

#include <cstddef>
#include <utility>

namespace {

std::size_t index(std::int32_t i) {
  return static_cast<std::size_t>(i);
}

} // namespace

StackArray::StackArray(std::int32_t _maxSize, std::ostream& output)
    : maxSize(_maxSize),
      pstack(std::make_unique<std::string[]>(index(_maxSize))), out(output) {
  out << "Creating stack of max size = " << maxSize;
  endLine(out);
}

void StackArray::push(std::string s) {
  if (currentSize == maxSize) {
    out << "push(): Error: stack is full. Abort\n";
    endLine(out);
    return;
  }
  pstack[index(currentSize)] = std::move(s);
  ++currentSize;
  if (currentSize == maxSize) {
    out << "push(): Warning: stack is full.\n";
    endLine(out);
  }
}

std::string StackArray::pop() {
  if (isEmpty()) {
    out << "pop(): Stack is empty. Abort";
    endLine(out);
    return {};
  }
  --currentSize;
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
    out << "printStack(): Stack is empty";
    endLine(out);
    return;
  }
  // 64 bits: currentSize * 100 overflows 32 bits past 21 million strings.
  const std::int64_t percent = std::int64_t{currentSize} * 100 / maxSize;
  out << "printStack(" << percent << "% full, top-down): ";
  std::streambuf& sink = *out.rdbuf();
  for (std::int32_t i = currentSize - 1; i >= 0; --i) {
    const std::string& entry = pstack[index(i)];
    sink.sputn(entry.data(), static_cast<std::streamsize>(entry.size()));
    sink.sputn(", ", 2);
  }
  endLine(out);
}
