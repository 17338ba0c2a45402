// Counts heap allocations across whole dialogues, by replacing the global
// operator new for this test binary.
#include "dialogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

namespace {
std::atomic<long> allocations{0};
} // namespace

// A replacement operator new has nothing below it but malloc and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)

namespace {

class NullBuf : public std::streambuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

// Allocations made by a dialogue of `turns` words of up to 15 bytes, pushes
// and pops mixed, after the input is in memory.
long allocationsFor(int turns) {
  std::string input = "8\n";
  const char* words[] = {"x", "fifteen-bytes-1", "a", "x", "bb", "x", "ccc"};
  for (int i = 0; i < turns; ++i) {
    input += words[i % 7];
    input += ' ';
  }
  std::istringstream in(input);
  NullBuf sink;
  std::ostream out(&sink);
  const long before = allocations;
  EXPECT_EQ(0, runDialogue(in, out, 1 << 20));
  return allocations - before;
}

TEST(AllocationTest, NoneGrowWithTheNumberOfTurns) {
  EXPECT_EQ(allocationsFor(100), allocationsFor(100'000));
}

} // namespace
