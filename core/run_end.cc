#include "run_end.h"

#include <cstring>
#include <string_view>

namespace stack_of_strings {

namespace {

RunExit failed(std::string_view what, int error) {
  std::string line = "stack-of-strings: ";
  line += what;
  if (error != 0) {
    line += ": ";
    line += std::strerror(error);
  }
  line += '\n';
  return {1, line};
}

} // namespace

RunExit exitOf(const RunEnd& end) {
  switch (end.how) {
  case RunEnd::How::InputEnded:
    return {0, {}};
  case RunEnd::How::MaxSizeRefused:
    return {1, {}}; // said on standard output, where the size was asked for
  case RunEnd::How::InputIsOutput:
    return failed("input file is output file", 0);
  case RunEnd::How::ReadFailed:
  case RunEnd::How::WordTooLong:
    return failed("read error", end.error);
  case RunEnd::How::OutOfMemory:
    return failed("memory exhausted", 0);
  case RunEnd::How::OutputFailed:
    return failed("write error", end.error);
  }
  return {1, {}};
}

} // namespace stack_of_strings
