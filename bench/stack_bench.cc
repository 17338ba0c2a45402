// Per-operation costs of the stack: push and pop should not depend on how
// many strings are held, the report should grow with the text it writes.
#include "fakes.h"
#include "stack_array.h"

#include <benchmark/benchmark.h>

#include <string>

namespace stack_of_strings {
namespace {

void fill(StackArray& stack, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    stack.push("word");
  }
}

// A push and a pop at the given depth.
void BM_PushPop(benchmark::State& state) {
  DiscardOutput out;
  StackArray stack(static_cast<std::int32_t>(state.range(0)) + 1, out);
  fill(stack, state.range(0) - 1);
  for (auto _ : state) {
    stack.push("abcd");
    benchmark::DoNotOptimize(stack.pop());
  }
}
BENCHMARK(BM_PushPop)->RangeMultiplier(100)->Range(1, 1'000'000);

void BM_PrintStack(benchmark::State& state) {
  DiscardOutput out;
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
} // namespace stack_of_strings

BENCHMARK_MAIN();
