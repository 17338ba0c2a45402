// The tests' main: every test has a deadline. A test still running past it
// ends the binary at once, saying which test it was and where its thread
// was, instead of waiting for ctest's timeout with nothing to say.
#include "deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
pthread_t testThread;

// Runs on the test's own thread, which the deadline interrupts.
extern "C" void sayWhereAndExit(int /*signal*/) {
  static const char kWhere[] = "the test's thread was in:\n";
  // Nothing can be done about a failed write on the way out.
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, kWhere, sizeof kWhere - 1);
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  _exit(1);
}
#endif

// Says where the test's thread was, where the platform can, and ends the
// binary.
[[noreturn]] void endAtTheDeadline() {
#ifndef _WIN32
  pthread_kill(testThread, SIGUSR1);
  // Should the signal not get through, end without it.
  std::this_thread::sleep_for(std::chrono::seconds(5));
#endif
  std::fflush(stderr);
  std::_Exit(1);
}

class Deadline : public ::testing::EmptyTestEventListener {
public:
  explicit Deadline(std::chrono::seconds perTest)
      : limit(perTest), watchdog([this] { watch(); }) {}
  ~Deadline() override {
    {
      const std::lock_guard<std::mutex> hold(mutex);
      stopping = true;
    }
    changed.notify_all();
    watchdog.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::lock_guard<std::mutex> hold(mutex);
    name = std::string(test.test_suite_name()) + "." + test.name();
    due = std::chrono::steady_clock::now() + limit;
    running = true;
    changed.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    const std::lock_guard<std::mutex> hold(mutex);
    running = false;
    changed.notify_all();
  }

private:
  void watch() {
    std::unique_lock<std::mutex> hold(mutex);
    while (!stopping) {
      if (!running) {
        changed.wait(hold);
        continue;
      }
      if (changed.wait_until(hold, due) == std::cv_status::timeout && running &&
          std::chrono::steady_clock::now() >= due) {
        std::fprintf(stderr,
                     "%s was still running after its deadline of %lld s\n",
                     name.c_str(), static_cast<long long>(limit.count()));
        hold.unlock();
        endAtTheDeadline();
      }
    }
  }

  std::chrono::seconds limit;
  std::mutex mutex;
  std::condition_variable changed;
  std::string name;
  std::chrono::steady_clock::time_point due;
  bool running = false;
  bool stopping = false;
  std::thread watchdog; // last, so that it starts once the rest is made
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
  testThread = pthread_self();
  std::signal(SIGUSR1, sayWhereAndExit);
#endif
  const long limit = stack_of_strings::testDeadlineSeconds();
  // gtest owns its listeners and deletes them at the end.
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new Deadline(std::chrono::seconds(limit))); // NOLINT(*-owning-memory)
  return RUN_ALL_TESTS();
}
