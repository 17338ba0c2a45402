#pragma once

// The whole program on Windows, on its standard handles, with its
// arguments as Windows holds them.

#include "output.h"

#include <string>
#include <string_view>

namespace stack_of_strings {

// --help and --version, or the dialogue, then one line on standard error
// for whatever failed, the arguments taken as the UTF-8 bytes of what was
// typed. Standard output is buffered as `buffering` says. Returns the exit
// status.
int runProgram(int argc, wchar_t* argv[],
               Buffering buffering = Buffering::Full);

// The UTF-8 bytes of `text`, UTF-16 as Windows holds it; a half of a
// surrogate pair alone is U+FFFD.
[[nodiscard]] std::string utf8Of(std::wstring_view text);

} // namespace stack_of_strings
