// Per-operation costs of the stack: push and pop should not depend on how
// many strings are held, the report should grow with the text it writes.
#include "stack_array.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <streambuf>
#include <string>

namespace {

// Copies what it is given, as a real stream buffer would, into a small
// ring, so the numbers are the stack's and not a device's.
class CopyingSink : public std::streambuf {
protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize done = 0; done < n;) {
      const auto piece = std::min<std::streamsize>(
          n - done, static_cast<std::streamsize>(ring.size() - at));
      std::memcpy(ring.data() + at, s + done, static_cast<std::size_t>(piece));
      at = (at + static_cast<std::size_t>(piece)) % ring.size();
      done += piece;
    }
    return n;
  }
  int_type overflow(int_type ch) override {
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return traits_type::not_eof(ch);
  }

private:
  std::array<char, 64 * 1024> ring{};
  std::size_t at = 0;
};

void fill(StackArray& stack, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    stack.push("word");
  }
}

// A push and a pop at the given depth.
void BM_PushPop(benchmark::State& state) {
  CopyingSink sink;
  std::ostream out(&sink);
  StackArray stack(static_cast<std::int32_t>(state.range(0)) + 1, out);
  fill(stack, state.range(0) - 1);
  for (auto _ : state) {
    stack.push("abcd");
    benchmark::DoNotOptimize(stack.pop());
  }
}
BENCHMARK(BM_PushPop)->RangeMultiplier(100)->Range(1, 1'000'000);

void BM_PrintStack(benchmark::State& state) {
  CopyingSink sink;
  std::ostream out(&sink);
  StackArray stack(static_cast<std::int32_t>(state.range(0)), out);
  fill(stack, state.range(0));
  for (auto _ : state) {
    stack.printStack();
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 6);
}
// Up to a million entries: past about 170,000 of these the entries no longer
// fit the stack's rendered copy and are written from the slots.
BENCHMARK(BM_PrintStack)
    ->RangeMultiplier(10)
    ->Range(10, 1'000'000)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
