#pragma once

// What the program's arguments ask for, by GNU's rules, and the texts it
// answers them with: the same on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace stack_of_strings {

struct Command {
  enum class Kind {
    Dialogue, // no argument asks for anything else
    Help,
    Version,
    Refused, // `line`, on standard error, and exit status 2
  };
  Kind kind = Kind::Dialogue;
  std::string line;
};

// The command `arguments` (the program's name left out) make. Options act
// in order wherever they stand, up to a "--", which ends them, and may be
// abbreviated ("--h", "--vers"); only where none acts is an operand,
// before or after it, refused.
[[nodiscard]] Command commandOf(const std::vector<std::string_view>& arguments);

// `text` in single quotes as GNU programs quote an argument in the C
// locale: printable ASCII as it is, a quote and a backslash escaped, the
// controls C names by their names (\n, \t, ...), and every other byte in
// three octal digits. So a message stays one line, and no byte of it
// controls the terminal.
[[nodiscard]] std::string quoted(std::string_view text);

// What the help says that differs from one system to another: how a
// person ends the input at the keyboard, and where the whole documentation
// is to be found.
struct HelpNotes {
  std::string_view endOfInput;    // the keys, and where they are typed
  std::string_view documentation; // what to read, and where it is
};

[[nodiscard]] std::string helpText(const HelpNotes& notes);
[[nodiscard]] std::string_view versionText();

} // namespace stack_of_strings
