#pragma once

// Counting, and failing on request, every allocation of the process.

#include <cstddef>

namespace stack_of_strings {

// What the global operator new has handed out so far in this process.
// Linking tests/core/counting_new.cc replaces operator new.
long allocationCount();
// The bytes allocated and not yet freed.
std::size_t bytesInUse();
// The most bytesInUse() has been since the last resetPeakBytes().
std::size_t peakBytes();
void resetPeakBytes();
// From now on the allocation after `succeeding` more that succeed throws
// std::bad_alloc, once; a negative number fails none.
void failAllocationAfter(long succeeding);
// From now on every allocation of exactly `bytes` throws std::bad_alloc;
// 0 fails none.
void failAllocationsOfSize(std::size_t bytes);

} // namespace stack_of_strings
