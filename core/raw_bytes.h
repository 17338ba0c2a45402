#pragma once

#include <cstddef>
#include <memory>

// `size` bytes of storage left uninitialised, so that its pages stay the
// system's until they are written: what std::make_unique_for_overwrite
// gives, which libc++ has only from version 16.
std::unique_ptr<char[]> rawBytes(std::size_t size);
