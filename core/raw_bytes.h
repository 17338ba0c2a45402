#pragma once

#include <cstddef>
#include <memory>

// `size` bytes of storage left uninitialised, so that its pages stay the
// system's until they are written: what std::make_unique_for_overwrite
// gives, which libc++ has only from version 16.
inline std::unique_ptr<char[]> rawBytes(std::size_t size) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<char[]>(size);
#else
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned at once
  return std::unique_ptr<char[]>(new char[size]);
#endif
}
