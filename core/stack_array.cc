#include "stack_array.h"

#include <cstddef>
#include <new>
#include <utility>

namespace stack_of_strings {

namespace {

std::size_t toIndex(std::int32_t i) {
  return static_cast<std::size_t>(i);
}

// A negative capacity has no slots to reserve: refused before any size is
// made of it, as a reservation that cannot be had is.
std::size_t slotsOf(std::int32_t maxSize) {
  if (maxSize < 0) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(maxSize);
}

} // namespace

StackArray::StackArray(std::int32_t _maxSize, Output& output, GrowthRule rule)
    : maxSize(_maxSize),
      pstack(std::make_unique<std::string[]>(slotsOf(_maxSize))), out(output),
      rendered(slotsOf(_maxSize), pstack.get()), growthRule(std::move(rule)) {
  out.write("Creating stack of max size = ");
  out.writeNumber(maxSize);
  out.endLine();
}

void StackArray::push(std::string s) {
  if (currentSize == maxSize) {
    out.write("push(): Error: stack is full. Abort\n");
    out.endLine();
    return;
  }
  std::string& slot = pstack[toIndex(currentSize)];
  // Counted after the assignment: a short string assigned into a slot
  // may keep the storage of the longer text the slot held (libstdc++'s
  // does).
  slotText -= stack_costs::heapBytes(slot);
  slot = std::move(s);
  slotText += stack_costs::heapBytes(slot);
  if (!rendered.pushed(slot)) {
    rendered.pushedGrowing(
        slot, !growthRule || growthRule(cost(), rendered.nextBlockBytes()));
  }
  ++currentSize;
  if (currentSize == maxSize) {
    out.write("push(): Warning: stack is full.\n");
    out.endLine();
  }
}

std::string StackArray::pop() {
  if (isEmpty()) {
    out.write("pop(): Stack is empty. Abort");
    out.endLine();
    return {};
  }
  --currentSize;
  const std::string& slot = pstack[toIndex(currentSize)];
  rendered.popped(slot);
  return slot;
}

bool StackArray::isEmpty() const {
  return currentSize == 0;
}

std::int32_t StackArray::getSize() const {
  return currentSize;
}

void StackArray::printStack() const {
  if (isEmpty()) {
    out.write("printStack(): Stack is empty");
    out.endLine();
    return;
  }
  // 64 bits: currentSize * 100 overflows 32 bits past 21 million strings.
  out.write("printStack(");
  out.writeNumber(std::int64_t{currentSize} * 100 / maxSize);
  out.write("% full, top-down): ");
  rendered.write(out);
  out.endLine();
}

} // namespace stack_of_strings
