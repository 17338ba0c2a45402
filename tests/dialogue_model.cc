#include "dialogue_model.h"

#include "stack_array.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

const std::string kPrompt = "Enter any string to push it,  or enter the "
                            "character 'x' to pop (then hit return):";

bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Reader {
  std::string_view input;
  std::size_t pos = 0;

  bool atEnd() const { return pos == input.size(); }
  void skipSpace() {
    while (!atEnd() && isSpace(input[pos])) {
      ++pos;
    }
  }
};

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

  Reader in{input};
  in.skipSpace();
  long long capacity = 10;
  if (!in.atEnd()) {
    bool negative = false;
    if (input[in.pos] == '+' || input[in.pos] == '-') {
      negative = input[in.pos] == '-';
      ++in.pos;
    }
    const std::size_t digitsFrom = in.pos;
    long long magnitude = 0;
    while (!in.atEnd() && input[in.pos] >= '0' && input[in.pos] <= '9') {
      magnitude = std::min(magnitude * 10 + (input[in.pos] - '0'), 1LL << 40);
      ++in.pos;
    }
    if (in.pos == digitsFrom) {
      run.status = 1;
      out += refusal("is not a number", largest);
      return run;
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
  std::vector<std::string> stack;
  for (;;) {
    out += kPrompt;
    in.skipSpace();
    if (in.atEnd()) {
      out += "\n";
      return run;
    }
    const std::size_t from = in.pos;
    while (!in.atEnd() && !isSpace(input[in.pos])) {
      ++in.pos;
    }
    const std::string word(input.substr(from, in.pos - from));
    if (word == "x") {
      if (stack.empty()) {
        out += "Sorry - stack is empty. Please push strings first\n";
      } else {
        out += "Popped " + stack.back() + "\n";
        stack.pop_back();
      }
    } else if (static_cast<long long>(stack.size()) == capacity) {
      out += "push(): Error: stack is full. Abort\n\n";
    } else {
      stack.push_back(word);
      if (static_cast<long long>(stack.size()) == capacity) {
        out += "push(): Warning: stack is full.\n\n";
      }
    }
    if (stack.empty()) {
      out += "printStack(): Stack is empty\n";
      continue;
    }
    out +=
        "printStack(" +
        std::to_string(static_cast<long long>(stack.size()) * 100 / capacity) +
        "% full, top-down): ";
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      out += *it + ", ";
    }
    out += "\n";
  }
}
