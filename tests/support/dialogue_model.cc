#include "dialogue_model.h"

#include "texts.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace stack_of_strings {

void modelDialogue(std::string_view input, long long largestCapacity,
                   long outOfMemoryAtWord, Transcript& run) {
  using How = RunEnd::How;
  run.end = {How::InputEnded};
  std::string& out = run.output;
  out = kStart;
  const auto refuse = [&](const char* why) {
    out += refusal(why, largestCapacity);
    run.end = {How::CapacityRefused};
  };

  std::istringstream in{std::string(input)};
  long long capacity = 10;
  if (!(in >> std::ws).eof()) {
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      negative = in.get() == '-';
    }
    if (!isDigit(in.peek())) {
      return refuse(kNotANumber);
    }
    // Digits beyond what any 32-bit number has change nothing.
    std::string digits;
    while (isDigit(in.peek())) {
      digits += static_cast<char>(in.get());
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 10) {
      return refuse(kOutOfRange);
    }
    capacity = digits.empty() ? 0 : std::stoll(digits);
    capacity = negative ? -capacity : capacity;
    if (capacity > 2147483647 || capacity < -2147483648LL) {
      return refuse(kOutOfRange);
    }
  }
  if (capacity < 0) {
    return refuse(kNegative);
  }
  if (capacity > largestCapacity) {
    return refuse(kTooLarge);
  }

  out += created(capacity);
  std::vector<std::string> held;
  // What every report lists, each string held and ", ", kept backwards as
  // the stack changes, so that a push or a pop changes only its end: long
  // inputs make reports of megabytes, and the fuzzer runs this for every
  // input.
  std::string backwards;
  for (long words = 0;; ++words) {
    out += kPrompt;
    std::string word;
    if (!(in >> word)) {
      out += "\n";
      return;
    }
    if (words == outOfMemoryAtWord) {
      out += "\n";
      run.end = {How::OutOfMemory, ENOMEM};
      return;
    }
    if (word == "x") {
      if (held.empty()) {
        out += kApology;
      } else {
        const std::string& top = held.back();
        backwards.resize(backwards.size() - top.size() - 2);
        out += "Popped " + top + "\n";
        held.pop_back();
      }
    } else if (static_cast<long long>(held.size()) == capacity) {
      out += kFullError;
    } else {
      held.push_back(word);
      backwards += " ,";
      backwards.append(word.rbegin(), word.rend());
      if (static_cast<long long>(held.size()) == capacity) {
        out += kFullWarning;
      }
    }
    if (held.empty()) {
      out += kEmpty;
      continue;
    }
    out += "printStack(";
    out += std::to_string(static_cast<long long>(held.size()) * 100 / capacity);
    out += "% full, top-down): ";
    out.append(backwards.rbegin(), backwards.rend());
    out += "\n";
  }
}

} // namespace stack_of_strings
