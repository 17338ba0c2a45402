#pragma once

// Why a test checks nothing on this build or machine. Under
// AddressSanitizer the program's memory is mostly the sanitizer's; under
// an emulator, as whoever runs the tests says with
// STACK_OF_STRINGS_TEST_EMULATOR (CI's cross-architecture steps set it to
// "qemu-user"), the program is one process with the emulator, and what the
// kernel tells of that process, or lets it have, is the emulator's as much
// as the program's. Where the tests run the Windows program under wine,
// what Windows has not is not checked, and against the program built for
// POSIX alone, what only Linux tells. A test does not guess either.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACK_OF_STRINGS_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STACK_OF_STRINGS_UNDER_ASAN
#endif

namespace stack_of_strings {

// The Windows program that the tests run in the Linux program's place,
// under wine, as whoever runs them says with
// STACK_OF_STRINGS_TEST_WINDOWS_PROGRAM (CI's Windows step sets it to the
// .exe); nullptr where it is the Linux program.
inline const char* windowsProgram() {
  const char* exe = std::getenv("STACK_OF_STRINGS_TEST_WINDOWS_PROGRAM");
  return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

// What runs it: wine, as STACK_OF_STRINGS_TEST_WINE names it, else wine on
// the PATH.
inline const char* wineProgram() {
  const char* wine = std::getenv("STACK_OF_STRINGS_TEST_WINE");
  return wine != nullptr && *wine != '\0' ? wine : "wine";
}

// Whether the Windows program under test is built for 32-bit Windows: its
// PE header names the i386 machine (0x14c). Read byte by byte, as the
// format lays them out, least significant first.
inline bool windowsProgramIs32Bit() {
  const char* exe = windowsProgram();
  if (exe == nullptr) {
    return false;
  }
  std::ifstream file(exe, std::ios::binary);
  const auto littleEndian = [&file](std::streamoff at, int bytes) {
    file.seekg(at);
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= static_cast<std::uint32_t>(file.get() & 0xff) << (8 * i);
    }
    return value;
  };
  const std::uint32_t header = littleEndian(0x3c, 4);
  return file && littleEndian(header + 4, 2) == 0x14c;
}

// What a test may have as its subject that a sanitizer, an emulator or
// Windows makes its own, or has not.
enum class Subject {
  Limits,      // the address-space and data limits
  OwnLimits,   // the test process's own limits, as it sets and reads them
  Layout,      // where the kernel maps what
  Descriptors, // the descriptors, and their limit
  Cgroup,      // the memory a cgroup charges
  Terminal,    // a pseudo-terminal
  Signals,     // an end by SIGPIPE
  ReaderWatch, // a reader who leaves while the input is idle
  FileSize,    // the file-size limit
  OddInput,    // standard input a listening socket
  Sizes,       // the sizes a refusal names, counted with the tests' own
               // string's size and address space
};

// Why the Windows program, which the tests run under wine in the Linux
// program's place where STACK_OF_STRINGS_TEST_WINDOWS_PROGRAM says so,
// has nothing of `subject`.
inline std::string notOnWindows(Subject subject) {
  switch (subject) {
  case Subject::Limits:
  case Subject::Layout:
    return "the Windows program has no address-space or data limit: it "
           "measures what the system and its job leave";
  case Subject::Descriptors:
    return "wine makes of a closed descriptor the handle of a directory, "
           "which the Windows program can only say it is";
  case Subject::OddInput:
    return "the Windows program reads handles, which wine makes of the "
           "descriptors it is given: a listening socket is none of "
           "Windows's kinds";
  case Subject::Cgroup:
    return "the Windows program measures no memory cgroup: a job's limit "
           "bounds it";
  case Subject::Terminal:
    return "wine's console draws the screen with escapes of its own, not "
           "the program's bytes: the console is tested by what the screen "
           "shows (ConversationTest/Terminal)";
  case Subject::Signals:
    return "Windows has no SIGPIPE: a reader gone is a write error";
  case Subject::ReaderWatch:
    return "Windows cannot watch a pipe's reader: a reader gone is noticed "
           "at the next write";
  case Subject::FileSize:
    return "Windows has no file-size limit";
  case Subject::Sizes:
    if (windowsProgramIs32Bit()) {
      return "the 32-bit Windows program's sizes are of its own strings, "
             "in 2 GiB of address space: the tests count with their own";
    }
    break;
  case Subject::OwnLimits:
    break; // the tests' own, not the Windows program's
  }
  return {};
}

// Why the program built for POSIX alone (STACK_OF_STRINGS_PLATFORM=posix)
// has nothing of `subject`: it measures only its limits and the physical
// memory, not what it maps nor what a cgroup charges.
inline std::string notOnPosixAlone(Subject subject) {
  switch (subject) {
  case Subject::Limits:
  case Subject::Layout:
    return "the program built for POSIX alone counts each limit whole: "
           "POSIX tells no process what it maps";
  case Subject::Cgroup:
    return "the program built for POSIX alone measures no memory cgroup";
  default:
    return {};
  }
}

// Why a test of `subject` checks nothing here; empty where it does.
inline std::string uncheckedHere(Subject subject) {
  if (windowsProgram() != nullptr) {
    return notOnWindows(subject);
  }
#ifdef STACK_OF_STRINGS_TEST_POSIX_ALONE
  if (std::string why = notOnPosixAlone(subject); !why.empty()) {
    return why;
  }
#endif
#ifdef STACK_OF_STRINGS_UNDER_ASAN
  switch (subject) {
  case Subject::Limits:
    return "AddressSanitizer needs more memory and address space than the "
           "limit allows";
  case Subject::Layout:
    return "AddressSanitizer lays out memory its own way";
  case Subject::Cgroup:
    return "AddressSanitizer's own memory is more than the group has";
  default:
    break;
  }
#endif
  const char* emulator = std::getenv("STACK_OF_STRINGS_TEST_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') {
    return {};
  }
  const std::string under = std::string("under ") + emulator + ", ";
  switch (subject) {
  case Subject::Limits:
  case Subject::Layout:
    return under + "the address-space and data limits bound the emulator's "
                   "own mappings, and /proc's memory figures are its own";
  case Subject::OwnLimits:
    return under + "the emulator keeps the address-space and data limits "
                   "set for it apart from its own, which it reports";
  case Subject::Descriptors:
    return under + "the emulator opens descriptors of its own, in a closed "
                   "one's place and within the descriptor limit";
  case Subject::Cgroup:
    return under + "a memory cgroup charges the emulator's memory with the "
                   "program's";
  case Subject::Terminal:
  case Subject::Signals:
  case Subject::ReaderWatch:
  case Subject::FileSize:
  case Subject::OddInput:
  case Subject::Sizes:
    break;
  }
  return {};
}

} // namespace stack_of_strings

// Skips the test, from its body or its fixture's SetUp, where `subject`
// is not checked here.
#define SKIP_WHERE_UNCHECKED(subject)                                          \
  if (const std::string why = ::stack_of_strings::uncheckedHere(subject);      \
      !why.empty())                                                            \
  GTEST_SKIP() << why
