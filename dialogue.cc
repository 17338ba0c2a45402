#include "dialogue.h"

#include "line_output.h"
#include "stack_array.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kTurnPrompt =
    "Enter any string to push it,  or enter the character 'x' to pop (then "
    "hit return):";

// White space of the "C" locale, the only one the program runs in.
bool isSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the next word exactly as `in >> word` does in the "C" locale, but
// without the locale lookups that extraction makes for every word.
[[nodiscard]] bool readWord(std::istream& in, std::string& word) {
  // Once input has ended it stays ended, even on a terminal that would
  // happily read again after Ctrl-D.
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  if (std::ostream* tied = in.tie()) {
    tied->flush();
  }
  std::streambuf& source = *in.rdbuf();
  int c = source.sgetc();
  while (c != EOF && isSpace(c)) {
    c = source.snextc();
  }
  if (c == EOF) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  do {
    word.push_back(static_cast<char>(c));
    c = source.snextc();
  } while (c != EOF && !isSpace(c));
  if (c == EOF) {
    in.setstate(std::ios::eofbit);
  }
  return true;
}

int refuse(std::ostream& out, const char* what, std::int32_t largest) {
  out << "Error: the max stack size " << what
      << ". Enter a whole number from 0 to " << largest << '.';
  endLine(out);
  return 1;
}

void runTurns(StackArray& myStack, std::istream& in, std::ostream& out) {
  // A dead output ends the loop: nobody can see the turns any more.
  while (out) {
    std::string s;
    emit(out, kTurnPrompt);
    if (!readWord(in, s)) {
      endLine(out);
      return;
    }
    if (s == "x") {
      if (!myStack.isEmpty()) {
        emit(out, "Popped ");
        emit(out, myStack.pop());
        endLine(out);
      } else {
        emit(out, "Sorry - stack is empty. Please push strings first");
        endLine(out);
      }
    } else {
      myStack.push(std::move(s));
    }
    myStack.printStack();
  }
}

} // namespace

int runDialogue(std::istream& in, std::ostream& out,
                std::uint64_t memoryBytes) {
  out << "Stack of Strings\n";
  std::int32_t maxSize = 10;
  out << "Enter a max stack size: ";

  const std::int32_t largest = StackArray::largestCapacity(memoryBytes);
  // Input that ends before any number keeps the default capacity.
  if (!(in >> std::ws).eof() && !(in >> maxSize)) {
    // The extraction stores 0 for no number and the nearest limit for one
    // that does not fit.
    return refuse(out, maxSize == 0 ? "is not a number" : "is out of range",
                  largest);
  }
  if (maxSize < 0) {
    return refuse(out, "is negative", largest);
  }
  if (maxSize > largest) {
    return refuse(out, "is too large for this machine's memory", largest);
  }

  std::optional<StackArray> myStack;
  try {
    myStack.emplace(maxSize, out);
  } catch (const std::bad_alloc&) {
    out << "Error: the max stack size is too large for the memory available "
           "now. Enter a smaller number.";
    endLine(out);
    return 1;
  }
  runTurns(*myStack, in, out);
  return 0;
}
