#include "dialogue_model.h"

#include "stack_array.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kPrompt = "Enter any string to push it,  or enter the "
                            "character 'x' to pop (then hit return):";

std::string refusal(const std::string& what, std::int32_t largest) {
  return "Error: the max stack size " + what +
         ". Enter a whole number from 0 to " + std::to_string(largest) + ".\n";
}

} // namespace

ModelRun modelDialogue(std::string_view input, std::uint64_t memoryBytes) {
  ModelRun run;
  std::string& out = run.output;
  out = "Stack of Strings\nEnter a max stack size: ";
  const std::int32_t largest = StackArray::largestCapacity(memoryBytes);

  std::istringstream in{std::string(input)};
  long long capacity = 10;
  if (!(in >> std::ws).eof()) {
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      negative = in.get() == '-';
    }
    if (!isDigit(in.peek())) {
      run.status = 1;
      out += refusal("is not a number", largest);
      return run;
    }
    long long magnitude = 0;
    while (isDigit(in.peek())) {
      magnitude = std::min(magnitude * 10 + (in.get() - '0'), 1LL << 40);
    }
    capacity = negative ? -magnitude : magnitude;
    if (capacity > 2147483647 || capacity < -2147483648LL) {
      run.status = 1;
      out += refusal("is out of range", largest);
      return run;
    }
  }
  if (capacity < 0) {
    run.status = 1;
    out += refusal("is negative", largest);
    return run;
  }
  if (capacity > largest) {
    run.status = 1;
    out += refusal("is too large for this machine's memory", largest);
    return run;
  }

  out += "Creating stack of max size = " + std::to_string(capacity) + "\n";
  // The slots as the stack keeps them: a popped slot keeps its text until a
  // push overwrites it, and that text still takes memory.
  std::vector<std::string> slots;
  std::size_t count = 0;
  std::uint64_t kept = 0;
  const std::uint64_t forText =
      (memoryBytes -
       static_cast<std::uint64_t>(capacity) * sizeof(std::string)) /
      4;
  for (;;) {
    out += kPrompt;
    std::string word;
    if (!(in >> word)) {
      out += "\n";
      return run;
    }
    if (word.size() > std::string().capacity() &&
        kept + word.size() > forText) {
      out += "\n";
      run.status = 1;
      run.outOfMemory = true;
      return run;
    }
    if (word == "x") {
      if (count == 0) {
        out += "Sorry - stack is empty. Please push strings first\n";
      } else {
        --count;
        out += "Popped " + slots[count] + "\n";
      }
    } else if (static_cast<long long>(count) == capacity) {
      out += "push(): Error: stack is full. Abort\n\n";
    } else {
      if (count == slots.size()) {
        slots.emplace_back();
      }
      kept = kept - slots[count].size() + word.size();
      slots[count++] = word;
      if (static_cast<long long>(count) == capacity) {
        out += "push(): Warning: stack is full.\n\n";
      }
    }
    if (count == 0) {
      out += "printStack(): Stack is empty\n";
      continue;
    }
    out += "printStack(" +
           std::to_string(static_cast<long long>(count) * 100 / capacity) +
           "% full, top-down): ";
    for (std::size_t i = count; i-- > 0;) {
      out += slots[i] + ", ";
    }
    out += "\n";
  }
}
