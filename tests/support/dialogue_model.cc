#include "dialogue_model.h"

#include "texts.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace stack_of_strings {

namespace {

// The size the input names, as std::cin >> n would read it for a 32-bit
// n, 10 where it names none; or why it is refused.
struct Size {
  long long maxSize = 10;
  const char* refused = nullptr;
};

Size readSize(std::istringstream& in, long long largestMaxSize) {
  Size size;
  if (!(in >> std::ws).eof()) {
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      negative = in.get() == '-';
    }
    if (!isDigit(in.peek())) {
      return {0, kNotANumber};
    }
    // Digits beyond what any 32-bit number has change nothing.
    std::string digits;
    while (isDigit(in.peek())) {
      digits += static_cast<char>(in.get());
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 10) {
      return {0, kOutOfRange};
    }
    const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
    size.maxSize = negative ? -magnitude : magnitude;
    if (size.maxSize > 2147483647 || size.maxSize < -2147483648LL) {
      return {0, kOutOfRange};
    }
  }
  if (size.maxSize < 0) {
    return {0, kNegative};
  }
  if (size.maxSize > largestMaxSize) {
    return {0, kTooLarge};
  }
  return size;
}

// The strings held, as a vector, and what every report lists (each string
// held and ", "), kept backwards as the stack changes, so that a push or
// a pop changes only its end: long inputs make reports of megabytes, and
// the fuzzer runs this for every input.
class ModelStack {
public:
  explicit ModelStack(long long slots) : maxSize(slots) {}

  // One turn's word, and what the turn writes.
  void turn(const std::string& word, std::string& out) {
    if (word == "x") {
      pop(out);
    } else if (static_cast<long long>(held.size()) == maxSize) {
      out += kFullError;
    } else {
      held.push_back(word);
      backwards += " ,";
      backwards.append(word.rbegin(), word.rend());
      if (static_cast<long long>(held.size()) == maxSize) {
        out += kFullWarning;
      }
    }
    report(out);
  }

private:
  void pop(std::string& out) {
    if (held.empty()) {
      out += kApology;
      return;
    }
    const std::string& top = held.back();
    backwards.resize(backwards.size() - top.size() - 2);
    out += "Popped " + top + "\n";
    held.pop_back();
  }

  void report(std::string& out) const {
    if (held.empty()) {
      out += kEmpty;
      return;
    }
    out += "printStack(";
    out += std::to_string(static_cast<long long>(held.size()) * 100 / maxSize);
    out += "% full, top-down): ";
    out.append(backwards.rbegin(), backwards.rend());
    out += "\n";
  }

  long long maxSize;
  std::vector<std::string> held;
  std::string backwards;
};

} // namespace

void modelDialogue(std::string_view input, long long largestMaxSize,
                   long tooLongAtWord, Transcript& run) {
  using How = RunEnd::How;
  std::string& out = run.output;
  out = kStart;
  std::istringstream in{std::string(input)};
  const Size size = readSize(in, largestMaxSize);
  if (size.refused != nullptr) {
    out += refusal(size.refused, largestMaxSize);
    run.end = {How::MaxSizeRefused};
    return;
  }
  out += created(size.maxSize);
  ModelStack stack(size.maxSize);
  for (long words = 0;; ++words) {
    out += kPrompt;
    std::string word;
    if (!(in >> word)) {
      out += "\n";
      run.end = {How::InputEnded};
      return;
    }
    if (words == tooLongAtWord) {
      out += "\n";
      run.end = {How::WordTooLong, ENOMEM};
      return;
    }
    stack.turn(word, out);
  }
}

} // namespace stack_of_strings
