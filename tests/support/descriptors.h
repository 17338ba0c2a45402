#pragma once

// Descriptors a test opens for the program to be given.

namespace stack_of_strings {

// A descriptor of the test's, closed when the test ends however it ends.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int descriptor);
  ~OwnedFd();
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
};

// A socket that listens, on the loopback (AF_INET) or in the abstract
// namespace of Unix sockets (AF_UNIX, which leaves no file behind).
int listeningSocket(int family);

} // namespace stack_of_strings
