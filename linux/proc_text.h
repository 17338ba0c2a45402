#pragma once

// Scanning the text of the files of /proc and /sys: lines, fields split at
// white space, unsigned numbers, comma-separated lists, and the escapes
// the kernel writes in paths.

#include <cstdint>
#include <string>
#include <string_view>

namespace stack_of_strings::proc_text {

// What a number that is not there, or is not a number, reads as.
constexpr std::uint64_t kUnknown = UINT64_MAX;

// Takes the next line off `text`, without its newline.
std::string_view nextLine(std::string_view& text);

// Takes the next field off `text`, fields being separated by spaces, tabs
// or newlines.
std::string_view nextField(std::string_view& text);

// A whole field of digits in `base`; kUnknown for anything else ("max" too).
std::uint64_t unsignedIn(std::string_view field, int base = 10);

// Whether `item` is one of the comma-separated words of `list`.
bool inList(std::string_view list, std::string_view item);

// A path as mountinfo writes it: a space, tab, newline or backslash as a
// backslash and three octal digits.
std::string unescaped(std::string_view field);

// The processors a list in the form of /sys/devices/system/cpu/possible
// ("0-14", "0,2-5") names, counted up to the highest of them, which is
// what the kernel keeps a charge batch on each of; kUnknown for no list.
std::uint64_t processorsIn(std::string_view list);

// The bytes of the line `key` ("MemAvailable:", "VmData:", ...) of a text
// in the form of /proc/meminfo, whose numbers are in kB; kUnknown if it is
// missing or not a number.
std::uint64_t bytesOfKibLine(std::string_view text, std::string_view key);

// The value of `key` among the "key value" lines of a text in the form of
// a cgroup's memory.stat; kUnknown if it is missing or not a number.
std::uint64_t statValue(std::string_view text, std::string_view key);

} // namespace stack_of_strings::proc_text
