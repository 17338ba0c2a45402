#pragma once

// How long the tests may take, set once for a slow machine or build: the
// environment's STACK_OF_STRINGS_TEST_DEADLINE where it is set, or else
// what the build was configured with. Every wait on the program is scaled
// from it.

#include <chrono>
#include <cstdlib>

inline long testDeadlineSeconds() {
  const char* set = std::getenv("STACK_OF_STRINGS_TEST_DEADLINE");
  const long seconds = set != nullptr ? std::atol(set) : 0;
  return seconds > 0 ? seconds : TEST_DEADLINE_SECONDS;
}

// A wait of `seconds` where a test may take 20, scaled to the deadline.
inline std::chrono::milliseconds scaledWait(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(
      seconds * 1000.0 * static_cast<double>(testDeadlineSeconds()) / 20.0));
}
