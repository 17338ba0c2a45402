#pragma once

// Where the dialogue reads: words and the size, from a buffer refilled
// by the platform's input.

#include "output.h"
#include "scan.h"
#include "stack_costs.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace stack_of_strings {

// Large enough that bulk input is read in few system calls.
constexpr std::size_t kInputBytes = 64 * 1024UL;

// What a word may take of memory, in bytes: `bytes()` at first, and
// `widened()` once it needs more (no more where that is no larger).
template <class Room>
concept WordRoom = requires(Room& room) {
  { room.bytes() } -> std::convertible_to<std::size_t>;
  { room.widened() } -> std::convertible_to<std::size_t>;
};

// Where the dialogue's input comes from: a buffer of its own, refilled
// when it runs dry, and scanned for white space a run at a time rather
// than a call per byte.
//
// A refill is when the program may wait for the user, so the output the
// source is tied to at its making is flushed first, as std::cin flushes
// std::cout: prompts are on the screen before anyone is asked to answer
// them. Once that output has failed, nobody can see the turns any more,
// and the input counts as ended.
//
// Once the input has ended or a read has failed, it stays so, even on a
// terminal that would read again after Ctrl-D.
class WordSource {
public:
  enum class WordRead {
    Word,    // a word, possibly cut short by the end of input
    End,     // the input ended before another word
    TooLong, // the word would outgrow its limit: nothing more is read
    Failed,  // a read failed; error() says why
  };

  enum class NumberRead { Number, NotANumber, OutOfRange, End, Failed };

  struct Number {
    NumberRead got;
    // The number read; 0 when there was none.
    std::int64_t value = 0;
  };

  WordSource(const WordSource&) = delete;
  WordSource& operator=(const WordSource&) = delete;
  WordSource(WordSource&&) = delete;
  WordSource& operator=(WordSource&&) = delete;
  // An input a platform makes is the run's to end.
  virtual ~WordSource() = default;

  // Reads the next word into `word`, which starts empty, exactly as
  // `std::cin >> word` does in the "C" locale. The word's storage never
  // takes more than `limit()` bytes (a larger storage it kept from earlier
  // words is given back first); a word that needs more is TooLong. The
  // limit is asked only of a word that has storage of its own or needs
  // it, which a short word inside its std::string does not.
  template <std::invocable Limit>
  WordRead readWord(std::string& word, Limit limit) {
    struct Fixed {
      Limit& limit;
      std::size_t bytes() { return limit(); }
      std::size_t widened() { return 0; }
    } room{limit};
    return readWord(word, room);
  }

  // The same, where what the word may take can be widened: once the word
  // needs more than `room.bytes()`, `room.widened()` is asked what it may
  // take once the caller has given back what it can (a cache it keeps),
  // and the word grows on within that.
  template <WordRoom Room> WordRead readWord(std::string& word, Room& room) {
    // Most words are short and come whole within the buffer, after a run
    // of white space that is there too: taken here, inline, with no refill
    // and no growth to think of. Storage a longer word left is kept and
    // not weighed again for a word that would fit inside a string without
    // it: that would make every word after a long one pay for the limit.
    // The next longer word weighs it.
    const char* from = scan::findNonSpace(next, last);
    const char* to = scan::findSpace(from, last);
    const auto size = static_cast<std::size_t>(to - from);
    if (to != last && from != to && size <= word.capacity() &&
        (size <= stack_costs::inlineBytes() ||
         word.capacity() <= room.bytes())) {
      word.assign(from, size);
      next = to;
      return WordRead::Word;
    }
    const std::size_t limit = room.bytes();
    const WordRead got = readWordSlowly(word, limit);
    if (got != WordRead::TooLong) {
      return got;
    }
    const std::size_t wider = room.widened();
    return wider > limit ? readRest(word, wider) : got;
  }

  WordRead readWord(std::string& word, std::size_t limit) {
    return readWord(word, [limit] { return limit; });
  }

  // Reads a decimal integer as `std::cin >> n` does for a 32-bit n: white
  // space skipped, an optional sign, then digits up to the first byte that
  // is not one, which stays for the next read. Input that ends before
  // anything but white space is End.
  Number readNumber();

  // The errno of the read that failed, or 0.
  [[nodiscard]] int error() const { return failure; }

protected:
  // `tiedOutput` is flushed before every refill; none where it is nullptr.
  WordSource(std::size_t bytes, Output* tiedOutput);

  struct Filled {
    std::size_t bytes; // 0: the end of input, or a failure
    int error;         // the errno of a failed read, or 0
  };
  // Reads at most `room` bytes into `into`, waiting for them if need be.
  virtual Filled fill(char* into, std::size_t room) = 0;

private:
  // Makes sure the buffer holds a byte; false at the end or a failure.
  bool refill();
  [[nodiscard]] bool empty() const { return next == last; }
  // Skips white space; false when the input ends or fails first.
  bool skipSpace();
  WordRead readWordSlowly(std::string& word, std::size_t limit);
  // Reads on into a word begun, up to the next white space.
  WordRead readRest(std::string& word, std::size_t limit);
  void grow(std::string& word, std::size_t needed, std::size_t limit);

  std::unique_ptr<char[]> buffer;
  std::size_t bufferBytes;
  const char* next;
  const char* last;
  Output* tied;
  bool over = false; // the input has ended or failed
  int failure = 0;
};

} // namespace stack_of_strings
