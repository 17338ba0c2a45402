// Per-operation costs of the stack: push and pop should not depend on how
// many strings are held, the report should grow with the text it writes.
#include "stack_array.h"

#include <benchmark/benchmark.h>

#include <streambuf>
#include <string>

namespace {

// Swallows everything, so the numbers are the stack's and not a device's.
class NullBuf : public std::streambuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

void fill(StackArray& stack, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    stack.push("word");
  }
}

// A push and a pop at the given depth.
void BM_PushPop(benchmark::State& state) {
  NullBuf sink;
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
  NullBuf sink;
  std::ostream out(&sink);
  StackArray stack(static_cast<std::int32_t>(state.range(0)), out);
  fill(stack, state.range(0));
  for (auto _ : state) {
    stack.printStack();
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 6);
}
BENCHMARK(BM_PrintStack)->RangeMultiplier(10)->Range(10, 100'000)->Complexity();

} // namespace

BENCHMARK_MAIN();
