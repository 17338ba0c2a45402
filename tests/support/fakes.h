#pragma once

// Outputs and inputs made to order, for the tests and the benchmark alike:
// outputs that discard, fail or record what they are handed, and input
// that gives a text in pieces.

#include "output.h"
#include "word_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace stack_of_strings {

// Output that is dropped once it is copied away, as write(2) copies it, so
// that what is measured is the program's and not a device's.
class DiscardOutput final : public Output {
public:
  DiscardOutput() : Output(kBufferBytes) {}

protected:
  int deliver(const char* data, std::size_t size) override {
    for (std::size_t at = 0; at < size; at += sink.size()) {
      const std::size_t piece = std::min(sink.size(), size - at);
      std::memcpy(sink.data(), data + at, piece);
    }
    return 0;
  }

private:
  std::array<char, kBufferBytes> sink{};
};

// Output that fails with EPIPE once more than `failAfter` bytes would have
// been handed on.
class FailingOutput final : public Output {
public:
  explicit FailingOutput(std::size_t failAfter) : Output(64), room(failAfter) {}

protected:
  int deliver(const char* /*data*/, std::size_t size) override {
    if (size > room) {
      return EPIPE;
    }
    room -= size;
    return 0;
  }

private:
  std::size_t room;
};

// Input from a string, handed over in pieces of at most `pieceBytes`, as a
// pipe might, so that a refill falls wherever a test wants one. `beforeFill`
// (where set) is called before every read the source asks for.
class PieceInput final : public WordSource {
public:
  PieceInput(std::string text, Output* tiedOutput,
             std::size_t pieceBytes = SIZE_MAX,
             std::function<void()> beforeFill = {})
      : WordSource(std::clamp<std::size_t>(text.size(), 1, kInputBytes),
                   tiedOutput),
        input(std::move(text)), piece(pieceBytes),
        watch(std::move(beforeFill)) {}

  // From now on, once the text runs out, a read fails with `error`.
  void failAtEnd(int error) { failWith = error; }
  // What has not been read yet.
  [[nodiscard]] std::size_t left() const { return input.size() - at; }

protected:
  Filled fill(char* into, std::size_t room) override {
    if (watch) {
      watch();
    }
    const std::size_t n = std::min({room, piece, left()});
    std::copy_n(input.data() + at, n, into);
    at += n;
    return {n, n == 0 ? failWith : 0};
  }

private:
  std::string input;
  std::size_t at = 0;
  std::size_t piece;
  std::function<void()> watch;
  int failWith = 0;
};

// Input handed over in the very pieces given, one a read (split only where
// the buffer has less room).
class ScriptedInput final : public WordSource {
public:
  explicit ScriptedInput(std::vector<std::string> reads)
      : WordSource(kInputBytes, nullptr), pieces(std::move(reads)) {}

protected:
  Filled fill(char* into, std::size_t room) override {
    if (next == pieces.size()) {
      return {0, 0};
    }
    std::string& piece = pieces[next];
    const std::size_t n = std::min(room, piece.size() - at);
    std::copy_n(piece.data() + at, n, into);
    at += n;
    if (at == piece.size()) {
      ++next;
      at = 0;
    }
    return {n, 0};
  }

private:
  std::vector<std::string> pieces;
  std::size_t next = 0; // the piece the next read takes from
  std::size_t at = 0;   // within it
};

} // namespace stack_of_strings
