#include "run.h"

#include "command_line.h"
#include "dialogue.h"
#include "word_source.h"

#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace stack_of_strings {

namespace {

// The exit status of a run that ended so, after its one line on standard
// error where it has one.
int endRun(const RunEnd& end, Platform& platform) {
  const RunExit ended = exitOf(end);
  if (!ended.line.empty()) {
    platform.sayOnStandardError(ended.line);
  }
  return ended.status;
}

// Writes `text` on standard output: InputEnded, or how writing failed.
RunEnd show(std::string_view text, Platform& platform, Buffering buffering) {
  const std::unique_ptr<Output> out = platform.standardOutput(buffering);
  out->write(text);
  if (!out->flush()) {
    return {RunEnd::How::OutputFailed, out->error()};
  }
  return {RunEnd::How::InputEnded};
}

// The dialogue on the standard streams, within `budget`.
RunEnd dialogueOn(Platform& platform, const MemoryBudget& budget,
                  Buffering buffering) {
  const Platform::Streams streams = platform.standardStreams(buffering);
  return runDialogue(*streams.in, *streams.out, budget);
}

int runCommand(const Command& command, Platform& platform,
               Buffering buffering) {
  switch (command.kind) {
  case Command::Kind::Help:
    return endRun(show(helpText(platform.helpNotes()), platform, buffering),
                  platform);
  case Command::Kind::Version:
    return endRun(show(versionText(), platform, buffering), platform);
  case Command::Kind::Refused:
    // Status 2, as GNU programs refuse what they do not know; nothing is
    // read.
    platform.sayOnStandardError(command.line);
    return 2;
  case Command::Kind::Dialogue:
    break;
  }
  if (const std::optional<RunEnd> unfit = platform.streamsUnfit()) {
    return endRun(*unfit, platform);
  }
  const MemoryBudget budget = runBudget(platform.memoryFacts());
  return endRun(dialogueOn(platform, budget, buffering), platform);
}

} // namespace

int runOnPlatform(int argc, const char* const argv[], Platform& platform,
                  Buffering buffering) {
  try {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
      arguments.emplace_back(argv[i]);
    }
    return runCommand(commandOf(arguments), platform, buffering);
  } catch (const std::bad_alloc&) {
    // Said without making the line, which could fail as well.
    platform.sayOnStandardError("stack-of-strings: memory exhausted\n");
    return 1;
  }
}

MemoryBudget runBudget(const MemoryFacts& facts) {
  return budgetFor(facts).less(kBufferBytes + kInputBytes);
}

} // namespace stack_of_strings
