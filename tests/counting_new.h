#pragma once

#include <cstddef>

// What the global operator new has handed out so far in this process.
// Linking tests/counting_new.cc replaces operator new.
long allocationCount();
// The bytes allocated and not yet freed.
std::size_t heapBytes();
// The most heapBytes() has been since the last resetHeapPeak().
std::size_t heapPeak();
void resetHeapPeak();
// From now on the allocation after `succeeding` more that succeed throws
// std::bad_alloc, once; a negative number fails none.
void failAllocationAfter(long succeeding);
