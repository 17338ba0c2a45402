#include "dialogue.h"

#include "line_output.h"
#include "stack_array.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kTurnPrompt =
    "Enter any string to push it,  or enter the character 'x' to pop (then "
    "hit return):";

// White space of the "C" locale, the only one the program runs in.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The get area of any stream buffer, reached as PutArea reaches the put
// area, so that a word is taken from the input in runs rather than a call
// per byte.
class GetArea : public std::streambuf {
public:
  static const char* next(std::streambuf& buf) {
    return (buf.*&GetArea::gptr)();
  }
  static const char* end(std::streambuf& buf) {
    return (buf.*&GetArea::egptr)();
  }
  static void advance(std::streambuf& buf, const char* to) {
    (buf.*&GetArea::gbump)(static_cast<int>(to - next(buf)));
  }
};

// Makes sure the get area holds a character, reading if need be; false at
// the end of input. A stream buffer without a get area hands its character
// over one by one in `single`.
bool fill(std::streambuf& source, int& single) {
  single = EOF;
  if (GetArea::next(source) != GetArea::end(source)) {
    return true;
  }
  const int c = source.sgetc();
  if (c == EOF) {
    return false;
  }
  if (GetArea::next(source) == GetArea::end(source)) {
    single = c;
  }
  return true;
}

// Reads the next word exactly as `in >> word` does in the "C" locale, but
// without the locale lookups that extraction makes for every word. A word
// that would grow past `limit` bytes is refused as memory that ran out,
// before it grows.
[[nodiscard]] bool readWord(std::istream& in, std::string& word,
                            std::size_t limit) {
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
  int single = EOF;
  for (;;) {
    if (!fill(source, single)) {
      in.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    if (single != EOF) {
      if (!isSpace(static_cast<char>(single))) {
        break;
      }
      source.sbumpc();
      continue;
    }
    const char* p = GetArea::next(source);
    const char* end = GetArea::end(source);
    while (p != end && isSpace(*p)) {
      ++p;
    }
    GetArea::advance(source, p);
    if (p != end) {
      break;
    }
  }
  for (;;) {
    if (single != EOF) {
      if (word.size() == limit) {
        throw std::bad_alloc();
      }
      word.push_back(static_cast<char>(single));
      source.sbumpc();
    } else {
      const char* from = GetArea::next(source);
      const char* end = GetArea::end(source);
      const char* p = from;
      while (p != end && !isSpace(*p)) {
        ++p;
      }
      if (static_cast<std::size_t>(p - from) > limit - word.size()) {
        throw std::bad_alloc();
      }
      word.append(from, p);
      GetArea::advance(source, p);
      if (p != end) {
        return true;
      }
    }
    if (!fill(source, single)) {
      in.setstate(std::ios::eofbit);
      return true;
    }
    if (single != EOF && isSpace(static_cast<char>(single))) {
      return true;
    }
  }
}

int refuse(std::ostream& out, const char* what, std::int32_t largest) {
  out << "Error: the max stack size " << what
      << ". Enter a whole number from 0 to " << largest << '.';
  LineOutput(out).endLine();
  return 1;
}

// A byte of text can be in memory four times at once: in the word as read,
// in the copy push takes for its slot, in the rendered report, and in the
// copy pop hands out. Counting each byte held or read four times keeps the
// run within its budget. A word that fits in a string's own storage takes
// no memory, so "x" can always be read.
class TextBudget {
public:
  TextBudget(std::uint64_t memoryBytes, std::int32_t capacity)
      : forText((memoryBytes -
                 static_cast<std::uint64_t>(capacity) * sizeof(std::string)) /
                4) {}

  // The longest word that may still be read while `kept` bytes of text are
  // in the stack's slots.
  [[nodiscard]] std::size_t wordLimit(std::size_t kept) const {
    const std::uint64_t left = kept < forText ? forText - kept : 0;
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(left, std::string().capacity()));
  }

private:
  std::uint64_t forText;
};

void runTurns(StackArray& myStack, std::istream& in, std::ostream& out,
              const TextBudget& budget) {
  LineOutput lines(out);
  // Each turn's word starts empty, but keeps the storage of the words
  // before it, so that reading a word allocates nothing in the steady state.
  std::string s;
  // A dead output ends the loop: nobody can see the turns any more.
  while (out) {
    s.clear();
    lines.emit(kTurnPrompt);
    if (!readWord(in, s, budget.wordLimit(myStack.textBytes()))) {
      lines.endLine();
      return;
    }
    if (s == "x") {
      if (!myStack.isEmpty()) {
        lines.emit("Popped ");
        lines.emit(myStack.pop());
        lines.endLine();
      } else {
        lines.emit("Sorry - stack is empty. Please push strings first");
        lines.endLine();
      }
    } else {
      myStack.push(s);
    }
    myStack.printStack();
  }
}

int converse(std::istream& in, std::ostream& out, std::uint64_t memoryBytes) {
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
    LineOutput(out).endLine();
    return 1;
  }
  runTurns(*myStack, in, out, TextBudget(memoryBytes, maxSize));
  return 0;
}

} // namespace

int runDialogue(std::istream& in, std::ostream& out,
                std::uint64_t memoryBytes) {
  out << "Stack of Strings\n";
  // A stream buffer that cannot read throws; inside the standard
  // extractions too, that is how a failed read ends the dialogue.
  in.exceptions(std::ios::badbit);
  try {
    return converse(in, out, memoryBytes);
  } catch (...) {
    // Whatever ends the run, the message about it starts a line of its own.
    LineOutput(out).endLine();
    throw;
  }
}
