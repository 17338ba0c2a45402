#pragma once

// What a terminal shows of the bytes written to it: the text of each line,
// as a person reads the screen. Wine's console draws what a Windows
// program writes with escapes of its own (the cursor hidden while it
// draws, a line's end erased rather than written, a line end as CR CR
// LF), so a Windows program at a console is compared with the Linux one
// by what the screen shows, not byte for byte.

#include <string>
#include <string_view>

namespace stack_of_strings {

// The screen `bytes` leave on a terminal wider than any of their lines:
// its lines, each without the blanks at its end, joined by '\n', without
// the empty lines below the last that holds anything. Carriage return,
// line feed, backspace, the erasures of a line (ESC [ K) and the moves
// along one (ESC [ n C, ESC [ n D) are followed; every other escape
// leaves the text as it was.
[[nodiscard]] std::string screenOf(std::string_view bytes);

} // namespace stack_of_strings
