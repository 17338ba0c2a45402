#pragma once

// Storage of bytes that is only reserved, not written, when it is made.

#include <cstddef>
#include <memory>

namespace stack_of_strings {

// `size` bytes of storage left uninitialised, so that its pages stay the
// system's until they are written: what std::make_unique_for_overwrite
// gives, which libc++ has only from version 16.
std::unique_ptr<char[]> rawBytes(std::size_t size);

} // namespace stack_of_strings
