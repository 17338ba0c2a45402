#include "dialogue.h"

#include "stack_array.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Why a capacity cannot be taken, checked in this order; nullptr if it can.
const char* whyRefused(WordSource::Number::Got got, std::int32_t maxSize,
                       std::int32_t largest) {
  if (got == WordSource::Number::Got::NotANumber) {
    return "is not a number";
  }
  if (got == WordSource::Number::Got::OutOfRange) {
    return "is out of range";
  }
  if (maxSize < 0) {
    return "is negative";
  }
  if (maxSize > largest) {
    return "is too large for this machine's memory";
  }
  return nullptr;
}

constexpr std::string_view kTurnPrompt =
    "Enter any string to push it,  or enter the character 'x' to pop (then "
    "hit return):";

DialogueEnd converse(WordSource& in, Output& out, const MemoryBudget& budget) {
  out.write("Stack of Strings\n");
  std::int32_t maxSize = 10;
  out.write("Enter a max stack size: ");
  const WordSource::Number typed = in.readNumber();
  if (typed.got == WordSource::Number::Got::Failed) {
    out.endLine();
    return {1, in.error()};
  }
  // Input that ends before any number keeps the default.
  if (typed.got == WordSource::Number::Got::Number) {
    maxSize = static_cast<std::int32_t>(typed.value);
  }
  const std::int32_t largest = budget.largestCapacity();
  if (const char* why = whyRefused(typed.got, maxSize, largest)) {
    out.write("Error: the max stack size ");
    out.write(why);
    out.write(". Enter a whole number from 0 to ");
    out.writeNumber(largest);
    out.write(".");
    out.endLine();
    return {1};
  }

  std::optional<StackArray> myStack;
  try {
    myStack.emplace(maxSize, out);
  } catch (const std::bad_alloc&) {
    out.write("Error: the max stack size is too large for the memory "
              "available now. Enter a smaller number.");
    out.endLine();
    return {1};
  }

  // Each turn's word starts empty, but keeps the storage of the words
  // before it, so that reading a word allocates nothing in the steady state.
  std::string s;
  // A dead output ends the loop: nobody can see the turns any more.
  while (out.error() == 0) {
    s.clear();
    out.write(kTurnPrompt);
    switch (in.readWord(s, budget.wordLimit(maxSize, myStack->heldBytes()))) {
    case WordSource::Got::Word:
      break;
    case WordSource::Got::End:
      out.endLine();
      return {0};
    case WordSource::Got::TooLong:
      out.endLine();
      return {1, ENOMEM};
    case WordSource::Got::Failed:
      out.endLine();
      return {1, in.error()};
    }
    if (s == "x") {
      if (!myStack->isEmpty()) {
        out.write("Popped ");
        out.write(myStack->pop());
        out.endLine();
      } else {
        out.write("Sorry - stack is empty. Please push strings first");
        out.endLine();
      }
    } else {
      myStack->push(s);
    }
    myStack->printStack();
  }
  return {1};
}

} // namespace

DialogueEnd runDialogue(WordSource& in, Output& out,
                        const MemoryBudget& budget) {
  try {
    return converse(in, out, budget);
  } catch (const std::bad_alloc&) {
    out.endLine();
    return {1, ENOMEM};
  }
}
