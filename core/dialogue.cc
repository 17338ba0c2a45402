#include "dialogue.h"

#include "stack_array.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace stack_of_strings {

namespace {

using How = RunEnd::How;
using NumberRead = WordSource::NumberRead;

// Why a capacity cannot be taken, checked in this order; nullptr if it can.
const char* whyRefused(NumberRead got, std::int32_t maxSize,
                       const MemoryBudget& budget) {
  if (got == NumberRead::NotANumber) {
    return "is not a number";
  }
  if (got == NumberRead::OutOfRange) {
    return "is out of range";
  }
  if (maxSize < 0) {
    return "is negative";
  }
  if (!budget.takes(maxSize)) {
    return "is too large for this machine's memory";
  }
  return nullptr;
}

// Asks for the capacity and reads it: the capacity to create, or how the
// run ended instead.
std::variant<std::int32_t, RunEnd> readMaxSize(WordSource& in, Output& out,
                                               const MemoryBudget& budget) {
  std::int32_t maxSize = 10;
  out.write("Enter a max stack size: ");
  const WordSource::Number typed = in.readNumber();
  if (typed.got == NumberRead::Failed) {
    out.endLine();
    return RunEnd{How::ReadFailed, in.error()};
  }
  // Input that ends before any number keeps the default.
  if (typed.got == NumberRead::Number) {
    maxSize = static_cast<std::int32_t>(typed.value);
  }
  if (const char* why = whyRefused(typed.got, maxSize, budget)) {
    out.write("Error: the max stack size ");
    out.write(why);
    out.write(". Enter a whole number from 0 to ");
    out.writeNumber(budget.largestMaxSize());
    out.write(".");
    out.endLine();
    return RunEnd{How::MaxSizeRefused};
  }
  return maxSize;
}

constexpr std::string_view kTurnPrompt =
    "Enter any string to push it,  or enter the character 'x' to pop (then "
    "hit return):";

// What the turn's word may take: what the budget leaves beside the stack,
// and once it needs more, what it leaves once the report has given back
// its cache, which a word needs more.
class TurnRoom {
public:
  TurnRoom(const MemoryBudget& budget, StackArray& myStack)
      : within(budget), stack(myStack) {}

  [[nodiscard]] std::size_t bytes() const {
    return within.wordLimit(stack.cost());
  }
  std::size_t widened() { return stack.releaseReportCache() ? bytes() : 0; }

private:
  const MemoryBudget& within;
  StackArray& stack;
};

RunEnd runTurns(WordSource& in, Output& out, const MemoryBudget& budget,
                StackArray& myStack) {
  try {
    // Each turn's word starts empty, but keeps the storage of the words
    // before it, so that reading a word allocates nothing in the steady
    // state.
    std::string s;
    TurnRoom room(budget, myStack);
    // A dead output ends the turns: nobody can see them any more.
    while (out.error() == 0) {
      s.clear();
      out.write(kTurnPrompt);
      switch (in.readWord(s, room)) {
      case WordSource::WordRead::Word:
        break;
      case WordSource::WordRead::End:
        out.endLine();
        return {How::InputEnded};
      case WordSource::WordRead::TooLong:
        out.endLine();
        return {How::WordTooLong, ENOMEM};
      case WordSource::WordRead::Failed:
        out.endLine();
        return {How::ReadFailed, in.error()};
      }
      if (s == "x") {
        if (!myStack.isEmpty()) {
          // Popped first: nothing of the line is written before its copy
          // is had.
          const std::string popped = myStack.pop();
          out.write("Popped ");
          out.write(popped);
          out.endLine();
        } else {
          out.write("Sorry - stack is empty. Please push strings first");
          out.endLine();
        }
      } else {
        myStack.push(s);
      }
      myStack.printStack();
    }
    return {How::OutputFailed, out.error()};
  } catch (const std::bad_alloc&) {
    out.endLine();
    return {How::OutOfMemory};
  }
}

RunEnd greetThenTurns(WordSource& in, Output& out, const MemoryBudget& budget) {
  out.write("Stack of Strings\n");
  const std::variant<std::int32_t, RunEnd> chosen =
      readMaxSize(in, out, budget);
  if (const RunEnd* ended = std::get_if<RunEnd>(&chosen)) {
    return *ended;
  }
  std::optional<StackArray> myStack;
  try {
    // The report's entries grow only within the text's share, as the
    // strings' own storage does.
    myStack.emplace(std::get<std::int32_t>(chosen), out,
                    [&budget](const StackCost& now, std::size_t more) {
                      return budget.allows(now, more);
                    });
  } catch (const std::bad_alloc&) {
    out.write("Error: the max stack size is too large for the memory "
              "available now. Enter a smaller number.");
    out.endLine();
    return {How::MaxSizeRefused};
  }
  return runTurns(in, out, budget, *myStack);
}

} // namespace

RunEnd runDialogue(WordSource& in, Output& out, const MemoryBudget& budget) {
  const RunEnd end = greetThenTurns(in, out, budget);
  // Everything shown before the reason, so that the reason ends the screen;
  // output that was lost is the reason, whatever came after it.
  if (!out.flush()) {
    return {How::OutputFailed, out.error()};
  }
  return end;
}

} // namespace stack_of_strings
