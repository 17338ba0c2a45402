#pragma once

// A whole run of the program, the same on every platform: the arguments
// answered, or the dialogue run within the memory the platform measures,
// and the run's end turned into its exit status and its line.

#include "command_line.h"
#include "memory_budget.h"
#include "output.h"
#include "run_end.h"
#include "word_source.h"

#include <memory>
#include <optional>
#include <string_view>

namespace stack_of_strings {

// What a run needs of its platform: its standard streams, made when the
// run asks for them (after it has measured, so that their buffers are not
// in the way of what it measures), standard error, and what it measures of
// memory. The run does the rest.
class Platform {
public:
  // Standard output and the input tied to it.
  struct Streams {
    std::unique_ptr<Output> out;
    std::unique_ptr<WordSource> in;
  };

  // Writes all of `line` on standard error; nothing is left to do about a
  // write that fails there.
  virtual void sayOnStandardError(std::string_view line) = 0;
  // Standard output alone, buffered as `buffering` says.
  virtual std::unique_ptr<Output> standardOutput(Buffering buffering) = 0;
  // Standard output, and standard input tied to it.
  virtual Streams standardStreams(Buffering buffering) = 0;
  // Why the dialogue cannot run on the standard streams, or nothing:
  // InputIsOutput where standard input is the file standard output writes
  // (reading it while appending to it would never end), or the error that
  // kept the one from being told apart from the other.
  virtual std::optional<RunEnd> streamsUnfit() = 0;
  virtual MemoryFacts memoryFacts() = 0;
  // What the help says of this system.
  [[nodiscard]] virtual HelpNotes helpNotes() const = 0;

protected:
  Platform() = default;
  Platform(const Platform&) = default;
  Platform& operator=(const Platform&) = default;
  ~Platform() = default;
};

// The run the arguments of main() ask for; returns the exit status. An
// allocation that fails anywhere ends it with "memory exhausted".
int runOnPlatform(int argc, const char* const argv[], Platform& platform,
                  Buffering buffering);

// The budget of a run whose `facts` were measured before it made its
// buffers for standard input and output: what is left once they are. The
// buffers are made after the measuring, so what they take is counted here:
// made before, they would leave the heap laid out so that long words are
// slower to read.
[[nodiscard]] MemoryBudget runBudget(const MemoryFacts& facts);

} // namespace stack_of_strings
