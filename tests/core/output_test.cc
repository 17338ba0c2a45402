// The output buffer (output.h): what it hands on, and the numbers it
// writes.
#include "output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace stack_of_strings {
namespace {

// An output of a small buffer whose `failing`-th delivery fails,
// counting the deliveries asked of it.
class FailsOnce final : public Output {
public:
  explicit FailsOnce(int failing) : Output(16), nth(failing) {}
  int deliveries = 0;

protected:
  int deliver(const char* /*data*/, std::size_t /*size*/) override {
    ++deliveries;
    return deliveries == nth ? EIO : 0;
  }

private:
  int nth;
};

// After a delivery has failed nothing more is handed on, whatever follows:
// a piece smaller than the buffer, one larger (which would go out without
// a copy), a number, a flush. The first piece, larger than the buffer,
// fills it and hands it on, then hands on the rest without a copy: either
// delivery may be the one that fails.
TEST(OutputFailureTest, NothingHandedOnAfterAFailure) {
  for (const int failing : {1, 2}) {
    for (const std::size_t after :
         {std::size_t{5}, std::size_t{16}, std::size_t{100}}) {
      SCOPED_TRACE("delivery " + std::to_string(failing) + " fails, then " +
                   std::to_string(after) + " bytes");
      FailsOnce out(failing);
      out.write(std::string(40, 'a'));
      EXPECT_EQ(EIO, out.error());
      out.write(std::string(after, 'b'));
      out.writeNumber(1234567890123);
      EXPECT_FALSE(out.flush());
      EXPECT_EQ(failing, out.deliveries);
    }
  }
}

// Numbers are written in plain decimal, at any place in the buffer: the
// short ones every report has, and the widest.
TEST(OutputNumberTest, PlainDecimalAtEveryOffset) {
  const std::int64_t numbers[] = {0,
                                  7,
                                  10,
                                  99,
                                  100,
                                  101,
                                  120,
                                  999,
                                  1000,
                                  2147483647,
                                  -1,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t n : numbers) {
    const std::string decimal = std::to_string(n);
    for (std::size_t filled = 0; filled <= 24; ++filled) {
      SCOPED_TRACE(decimal + " after " + std::to_string(filled) + " bytes");
      StringOutput out(24);
      out.write(std::string(filled, '.'));
      out.writeNumber(n);
      out.write("|");
      EXPECT_EQ(std::string(filled, '.') + decimal + "|", out.text());
    }
  }
}

} // namespace
} // namespace stack_of_strings
