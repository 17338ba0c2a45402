// Small clients of the libraries, run as programs of their own.
#include "case_name.h"
#include "launch.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <string>

namespace stack_of_strings {
namespace {

// Small clients of the portable core alone, linked without the platform:
// one writing a stack to a string, and the stack created with nothing but
// a capacity, on standard output.
struct ClientCase : Named {
  const char* program;
  std::string expected;
};

class ClientTest : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientTest, WritesItsStack) {
  Launch how;
  how.program = GetParam().program;
  const Outcome r = launch(how);
  EXPECT_EQ(GetParam().expected, r.out);
  EXPECT_EQ(0, r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientTest,
    ::testing::Values(ClientCase{{"CoreAlone"},
                                 CORE_CLIENT_PATH,
                                 created(3) + report(66, "b, a, ")},
                      ClientCase{{"DocumentedUse"},
                                 DOCUMENTED_USE_PATH,
                                 created(3) + report(33, "a, ")}),
    caseName);

} // namespace
} // namespace stack_of_strings
