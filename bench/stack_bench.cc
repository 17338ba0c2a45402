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

// A 64 KiB buffer like the program's output, emptied when full as if it
// had been written, so that the numbers are the stack's and not a device's.
class DiscardingSink : public std::streambuf {
public:
  DiscardingSink() { empty(); }

protected:
  int_type overflow(int_type ch) override {
    empty();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      sputc(traits_type::to_char_type(ch));
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize done = 0; done < n;) {
      if (pptr() == epptr()) {
        empty();
      }
      const auto piece = std::min<std::streamsize>(n - done, epptr() - pptr());
      std::memcpy(pptr(), s + done, static_cast<std::size_t>(piece));
      pbump(static_cast<int>(piece));
      done += piece;
    }
    return n;
  }

private:
  void empty() { setp(area.data(), area.data() + area.size()); }

  std::array<char, 64 * 1024> area{};
};

void fill(StackArray& stack, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    stack.push("word");
  }
}

// A push and a pop at the given depth.
void BM_PushPop(benchmark::State& state) {
  DiscardingSink sink;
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
  DiscardingSink sink;
  std::ostream out(&sink);
  StackArray stack(static_cast<std::int32_t>(state.range(0)), out);
  fill(stack, state.range(0));
  for (auto _ : state) {
    stack.printStack();
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 6);
}
// Up to a million entries, 6 MB of report: the cost of a byte must not
// depend on the report's size.
BENCHMARK(BM_PrintStack)
    ->RangeMultiplier(10)
    ->Range(10, 1'000'000)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
