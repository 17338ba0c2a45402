#pragma once

// One way to name the cases of a parameterised table: a case type derived
// from Named gets its name in test listings and in failure messages,
// instead of a dump of its bytes.
//
//   struct SomeCase : Named { int value; };
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest,
//                            ::testing::Values(SomeCase{{"Name"}, 1}),
//                            caseName);

#include <concepts>
#include <ostream>
#include <string>

namespace stack_of_strings {

struct Named {
  const char* name;
};

// More constrained than GoogleTest's own PrintTo, so chosen over it.
template <std::derived_from<Named> Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

inline constexpr auto caseName = [](const auto& tested) {
  return std::string(tested.param.name);
};

} // namespace stack_of_strings
