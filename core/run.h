#pragma once

// A whole run of the program, the same on every platform: the arguments
// answered, or the dialogue run within the memory the platform measures,
// and the run's end turned into its exit status and its line.

#include "memory_budget.h"
#include "output.h"
#include "run_end.h"

#include <optional>
#include <string_view>

namespace stack_of_strings {

// What a run needs of its platform: its standard streams and what it
// measures of memory.
class Platform {
public:
  // Writes all of `line` on standard error; nothing is left to do about a
  // write that fails there.
  virtual void sayOnStandardError(std::string_view line) = 0;
  // Writes `text` on standard output: InputEnded, or how writing failed.
  virtual RunEnd show(std::string_view text, Buffering buffering) = 0;
  // Why the dialogue cannot run on the standard streams, or nothing:
  // InputIsOutput where standard input is the file standard output writes
  // (reading it while appending to it would never end), or the error that
  // kept the one from being told apart from the other.
  virtual std::optional<RunEnd> streamsUnfit() = 0;
  virtual MemoryFacts memoryFacts() = 0;
  // The dialogue on the standard streams, within `budget`.
  virtual RunEnd converse(const MemoryBudget& budget, Buffering buffering) = 0;

protected:
  Platform() = default;
  Platform(const Platform&) = default;
  Platform& operator=(const Platform&) = default;
  ~Platform() = default;
};

// The run the arguments of main() ask for; returns the exit status. An
// allocation that fails anywhere ends it with "memory exhausted".
int runProgram(int argc, const char* const argv[], Platform& platform,
               Buffering buffering);

// The budget of a run whose `facts` were measured before it made its
// buffers for standard input and output: what is left once they are. The
// buffers are made after the measuring, so what they take is counted here:
// made before, they would leave the heap laid out so that long words are
// slower to read.
[[nodiscard]] MemoryBudget runBudget(const MemoryFacts& facts);

} // namespace stack_of_strings
