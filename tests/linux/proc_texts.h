#pragma once

// A /proc/meminfo and a /proc/self/status as Linux writes them.

#include <string>

namespace stack_of_strings {

inline const std::string kMeminfo = "MemTotal:       24680700 kB\n"
                                    "MemFree:        24152316 kB\n"
                                    "MemAvailable:   24349476 kB\n"
                                    "Buffers:           12000 kB\n";
inline const std::string kStatus = "Name:\tstack-of-strings\n"
                                   "State:\tS (sleeping)\n"
                                   "VmSize:\t    5872 kB\n"
                                   "VmData:\t     392 kB\n";

} // namespace stack_of_strings
