#include "raw_bytes.h"

namespace stack_of_strings {

std::unique_ptr<char[]> rawBytes(std::size_t size) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  // Plain std::make_unique would zero every byte.
  return std::make_unique_for_overwrite<char[]>(size);
#else
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned at once
  return std::unique_ptr<char[]>(new char[size]);
#endif
}

} // namespace stack_of_strings
