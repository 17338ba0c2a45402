#pragma once

// The number of times the global operator new has been called so far in
// this process. Linking tests/counting_new.cc replaces operator new.
long allocationCount();
