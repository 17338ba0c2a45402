#pragma once

// How long the tests may take, set once for a slow machine or build: the
// environment's STACK_OF_STRINGS_TEST_DEADLINE where it is set, or else
// what the build was configured with, or else what the build's speed
// calls for. Every wait on the program is scaled from it.

#include <chrono>
#include <cstdlib>

namespace stack_of_strings {

// The program is built as the tests are: where they are not optimised,
// neither is it, and the largest runs take three times as long.
#ifdef __OPTIMIZE__
constexpr long kBuildsDeadlineSeconds = 20;
#else
constexpr long kBuildsDeadlineSeconds = 60;
#endif

inline long testDeadlineSeconds() {
  const char* set = std::getenv("STACK_OF_STRINGS_TEST_DEADLINE");
  const long seconds = set != nullptr ? std::atol(set) : 0;
  if (seconds > 0) {
    return seconds;
  }
  return TEST_DEADLINE_SECONDS > 0 ? TEST_DEADLINE_SECONDS
                                   : kBuildsDeadlineSeconds;
}

// A wait of `seconds` where a test may take 20, scaled to the deadline.
inline std::chrono::milliseconds scaledWait(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(
      seconds * 1000.0 * static_cast<double>(testDeadlineSeconds()) / 20.0));
}

} // namespace stack_of_strings
