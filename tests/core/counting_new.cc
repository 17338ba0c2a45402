// The replacement operators live in a file of their own: where g++ can
// inline them next to a `new` of the library, it takes the free() below for
// the wrong partner of that new (-Wmismatched-new-delete).
#include "counting_new.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<std::size_t> current{0};
std::atomic<std::size_t> peak{0};
std::atomic<long> untilFailure{-1};
std::atomic<std::size_t> failingSize{0};

// Each block starts with its size, so that delete knows what it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

} // namespace

namespace stack_of_strings {

long allocationCount() {
  return allocations;
}

std::size_t bytesInUse() {
  return current;
}

std::size_t peakBytes() {
  return peak;
}

void resetPeakBytes() {
  peak = current.load();
}

void failAllocationAfter(long succeeding) {
  untilFailure = succeeding;
}

void failAllocationsOfSize(std::size_t bytes) {
  failingSize = bytes;
}

} // namespace stack_of_strings

// A replacement operator new has nothing below it but malloc and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  if ((untilFailure >= 0 && untilFailure-- == 0) ||
      (size != 0 && size == failingSize)) {
    throw std::bad_alloc();
  }
  ++allocations;
  auto* block = static_cast<char*>(std::malloc(kHeader + size));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  std::memcpy(block, &size, sizeof size);
  const std::size_t now = current += size;
  std::size_t seen = peak;
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  char* block = static_cast<char*>(p) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  current -= size;
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
