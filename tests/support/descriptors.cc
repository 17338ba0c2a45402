#include "descriptors.h"

#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace stack_of_strings {

OwnedFd::OwnedFd(int descriptor) : fd(descriptor) {}

OwnedFd::~OwnedFd() {
  if (fd >= 0) {
    close(fd);
  }
}

int listeningSocket(int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_LE(0, fd) << std::strerror(errno);
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0,
              bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address))
        << std::strerror(errno);
  } else {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = scratchPrefix() + "socket";
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    EXPECT_EQ(
        0, bind(fd, reinterpret_cast<sockaddr*>(&address),
                static_cast<socklen_t>(sizeof(sa_family_t) + 1 + name.size())))
        << std::strerror(errno);
  }
  EXPECT_EQ(0, listen(fd, 1)) << std::strerror(errno);
  return fd;
}

} // namespace stack_of_strings
