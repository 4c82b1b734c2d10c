// The fake X server that never answers (silent_x_server.h).
#include "silent_x_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace support {

bool SilentXServer::Open() {
  mkdir("/tmp/.X11-unix", 01777);
  for (int n = 180; n < 280 && display_ < 0; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
    if (fd < 0) continue;
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    if (write(fd, pid, static_cast<size_t>(length)) != length) {
      close(fd);
      unlink(lock.c_str());
      continue;
    }
    close(fd);
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(socket_, 16) == 0) {
      display_ = n;
      lock_ = lock;
      path_ = path;
    } else {
      if (socket_ >= 0) close(socket_);
      socket_ = -1;
      unlink(lock.c_str());
    }
  }
  return display_ >= 0;
}

SilentXServer::~SilentXServer() {
  if (socket_ >= 0) close(socket_);
  if (!path_.empty()) unlink(path_.c_str());
  if (!lock_.empty()) unlink(lock_.c_str());
}

}  // namespace support
