/*
 * Keeps strings in an array of slots allocated once, of which the first currentSize are the stack,
 * its top at currentSize - 1. Push and pop move that count and tell the rendered entries of each
 * change, so printStack only has to write a header and then those entries. Messages and the report
 * share one line output, and each of them finishes with endLine.
 */
#include "stack_array.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iostream>
#include <limits>
#include <string_view>
#include <utility>

namespace {

std::size_t slot(std::int32_t i) {
  return static_cast<std::size_t>(i);
}

// The report's header, for a percentage from 0 to 100.
constexpr std::string_view kHeadStart = "printStack(";
constexpr std::string_view kHeadEnd = "% full, top-down): ";
constexpr std::size_t kMaxHeaderBytes = kHeadStart.size() + 3 + kHeadEnd.size();

// A percentage from 0 to 100 in decimal. Every report has one, and
// std::to_chars spends more on its general case than this whole header.
char* writePercent(char* at, std::int64_t percent) {
  if (percent == 100) {
    return std::copy_n("100", 3, at);
  }
  // 42 gives '4' and then '2'; 7 has no tens digit to write.
  if (percent >= 10) {
    *at++ = static_cast<char>('0' + percent / 10);
  }
  *at++ = static_cast<char>('0' + percent % 10);
  return at;
}

} // namespace

StackArray::StackArray(std::int32_t _maxSize)
    : StackArray(_maxSize, std::cout) {}

StackArray::StackArray(std::int32_t _maxSize, std::ostream& output)
    : maxSize(_maxSize),
      pstack(std::make_unique<std::string[]>(slot(_maxSize))), out(output) {
  out.emit("Creating stack of max size = ");
  // Eleven characters hold any 32-bit value, sign included: -2147483648.
  out.emitComposed(
      11, [this](char* at) { return std::to_chars(at, at + 11, maxSize).ptr; });
  out.endLine();
}

std::int32_t StackArray::largestCapacity(std::uint64_t memoryBytes) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::numeric_limits<std::int32_t>::max(),
                              memoryBytes / sizeof(std::string)));
}

void StackArray::push(std::string s) {
  // With a capacity of 0 both are 0, so every push is refused.
  if (currentSize == maxSize) {
    out.emit("push(): Error: stack is full. Abort\n");
    out.endLine();
    return;
  }
  std::string& top = pstack[slot(currentSize)];
  rendered.pushed(s, top);
  // Replacing 5 kept bytes with 3 takes a total of 10 to 8. This must come before the move, which
  // changes the sizes it reads.
  keptText = keptText - top.size() + s.size();
  top = std::move(s);
  ++currentSize;
  if (currentSize == maxSize) {
    out.emit("push(): Warning: stack is full.\n");
    out.endLine();
  }
}

std::string StackArray::pop() {
  if (isEmpty()) {
    out.emit("pop(): Stack is empty. Abort");
    out.endLine();
    return {};
  }
  --currentSize;
  if (isEmpty()) {
    rendered.clear();
  } else {
    rendered.popped(pstack[slot(currentSize)].size());
  }
  // A copy, not a move: the slot keeps its text, so keptText stays right.
  return pstack[slot(currentSize)];
}

bool StackArray::isEmpty() const {
  return currentSize == 0;
}

std::int32_t StackArray::getSize() const {
  return currentSize;
}

void StackArray::printStack() const {
  // Returning here also keeps a capacity of 0 from reaching the division below.
  if (isEmpty()) {
    out.emit("printStack(): Stack is empty");
    out.endLine();
    return;
  }
  // 64 bits: currentSize * 100 overflows 32 bits past 21 million strings.
  const std::int64_t percent = std::int64_t{currentSize} * 100 / maxSize;
  out.emitComposed(kMaxHeaderBytes, [percent](char* at) {
    at = std::copy(kHeadStart.begin(), kHeadStart.end(), at);
    at = writePercent(at, percent);
    return std::copy(kHeadEnd.begin(), kHeadEnd.end(), at);
  });
  rendered.write(out);
  out.endLine();
}
