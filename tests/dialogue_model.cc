#include "dialogue_model.h"

#include "texts.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The README's numbers: a slot takes 32 bytes; a string of up to 15 bytes
// lives inside its slot; the report keeps strings under 256 bytes rendered,
// in storage that starts at 4 KiB and doubles; text may take a third of
// what the slots leave.
constexpr std::uint64_t kSlotBytes = 32;
constexpr std::size_t kInlineBytes = 15;
constexpr std::size_t kRenderedBelow = 256;
constexpr std::uint64_t kFirstRendered = 4096;

std::string refusal(const std::string& why, long long largest) {
  return "Error: the max stack size " + why +
         ". Enter a whole number from 0 to " + std::to_string(largest) + ".\n";
}

// The heap the stack holds, as the README counts it.
class HeldText {
public:
  void pushed(std::uint64_t& slotHeap, const std::string& s) {
    if (s.size() > kInlineBytes) {
      slots = slots - slotHeap + s.size();
      slotHeap = s.size();
    }
    if (s.size() < kRenderedBelow) {
      rendered += s.size() + 2;
      if (rendered > storage) {
        storage = std::max(storage, kFirstRendered);
        while (storage < rendered) {
          storage *= 2;
        }
      }
    }
  }
  void popped(const std::string& s) {
    if (s.size() < kRenderedBelow) {
      rendered -= s.size() + 2;
    }
  }
  [[nodiscard]] std::uint64_t bytes() const { return slots + storage; }

private:
  std::uint64_t slots = 0;
  std::uint64_t rendered = 0; // the short entries held, ", " included
  std::uint64_t storage = 0;
};

} // namespace

long long modelLargestCapacity(std::uint64_t memoryBytes) {
  return static_cast<long long>(
      std::min<std::uint64_t>(2147483647, memoryBytes / kSlotBytes));
}

void modelDialogue(std::string_view input, std::uint64_t memoryBytes,
                   ModelRun& run) {
  run.status = 0;
  run.outOfMemory = false;
  std::string& out = run.output;
  out = kStart;
  const long long largest = modelLargestCapacity(memoryBytes);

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
      return;
    }
    long long magnitude = 0;
    while (isDigit(in.peek())) {
      magnitude = std::min(magnitude * 10 + (in.get() - '0'), 1LL << 40);
    }
    capacity = negative ? -magnitude : magnitude;
    if (capacity > 2147483647 || capacity < -2147483648LL) {
      run.status = 1;
      out += refusal("is out of range", largest);
      return;
    }
  }
  if (capacity < 0) {
    run.status = 1;
    out += refusal("is negative", largest);
    return;
  }
  if (capacity > largest) {
    run.status = 1;
    out += refusal("is too large for this machine's memory", largest);
    return;
  }

  out += created(capacity);
  // The slots as the stack keeps them: a popped slot keeps its text until a
  // push overwrites it, and its storage while it holds nothing longer.
  std::vector<std::string> slots;
  std::vector<std::uint64_t> slotHeap;
  std::size_t count = 0;
  HeldText held;
  // What every report lists, each string held and ", ", kept backwards as
  // the stack changes, so that a push or a pop changes only its end: long
  // inputs make reports of megabytes, and the fuzzer runs this for every
  // input.
  std::string backwards;
  const std::uint64_t forText =
      (memoryBytes - static_cast<std::uint64_t>(capacity) * kSlotBytes) / 3;
  for (;;) {
    out += kPrompt;
    std::string word;
    if (!(in >> word)) {
      out += "\n";
      return;
    }
    const std::uint64_t limit = std::max<std::uint64_t>(
        kInlineBytes, forText > held.bytes() ? forText - held.bytes() : 0);
    if (word.size() > limit) {
      out += "\n";
      run.status = 1;
      run.outOfMemory = true;
      return;
    }
    if (word == "x") {
      if (count == 0) {
        out += kApology;
      } else {
        --count;
        held.popped(slots[count]);
        backwards.resize(backwards.size() - slots[count].size() - 2);
        out += "Popped " + slots[count] + "\n";
      }
    } else if (static_cast<long long>(count) == capacity) {
      out += kFullError;
    } else {
      if (count == slots.size()) {
        slots.emplace_back();
        slotHeap.push_back(0);
      }
      held.pushed(slotHeap[count], word);
      backwards += " ,";
      backwards.append(word.rbegin(), word.rend());
      slots[count++] = word;
      if (static_cast<long long>(count) == capacity) {
        out += kFullWarning;
      }
    }
    if (count == 0) {
      out += kEmpty;
      continue;
    }
    out += "printStack(";
    out += std::to_string(static_cast<long long>(count) * 100 / capacity);
    out += "% full, top-down): ";
    out.append(backwards.rbegin(), backwards.rend());
    out += "\n";
  }
}
