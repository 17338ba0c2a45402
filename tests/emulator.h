#pragma once

// Whether the tests run under an emulator, as whoever runs them says with
// STACK_OF_STRINGS_TEST_EMULATOR (CI's cross-architecture steps set it to
// "qemu-user"): a test does not guess. There the program is one process
// with the emulator, and what the kernel tells of that process, or lets
// it have, is the emulator's as much as the program's.

#include <cstdlib>
#include <string>

// What a test may have as its subject that an emulator makes its own.
enum class EmulatorsToo {
  Limits,      // the address-space and data limits
  Descriptors, // the descriptors, and their limit
  Cgroup,      // the memory a cgroup charges
};

// Why a test of `subject` checks nothing here; empty where it does.
inline std::string skippedUnderEmulator(EmulatorsToo subject) {
  const char* emulator = std::getenv("STACK_OF_STRINGS_TEST_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') {
    return {};
  }
  const std::string under = std::string("under ") + emulator + ", ";
  switch (subject) {
  case EmulatorsToo::Limits:
    return under + "the address-space and data limits bound the emulator's "
                   "own mappings, and /proc's memory figures are its own";
  case EmulatorsToo::Descriptors:
    return under + "the emulator opens descriptors of its own, in a closed "
                   "one's place and within the descriptor limit";
  case EmulatorsToo::Cgroup:
    return under + "a memory cgroup charges the emulator's memory with the "
                   "program's";
  }
  return {};
}
