// The loopback TCP forwarder of X connections (tcp_relay.h).
#include "tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace support {

namespace {

// One connection passed on: the client's end and the server's.
struct Pair {
  int client, server;
};

}  // namespace

bool TcpRelay::Bind() {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(6000 + number_));
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  if (listener_ >= 0 && setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listener_, 16) == 0)
    return true;
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  return false;
}

bool TcpRelay::Start(const std::string& display, std::string* why) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos || colon != 0) {
    *why = "the relay needs a local display (:N), not '" + display + "'";
    return false;
  }
  path_ = "/tmp/.X11-unix/X" + display.substr(1, display.find('.') - 1);
  for (number_ = 50; number_ < 150 && !Bind(); ++number_) {
  }
  if (listener_ < 0) {
    *why = "no port from 6050 to 6149 on 127.0.0.1 could be had";
    return false;
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    *why = "no pipe for the relay's thread";
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TcpRelay::Run() {
  std::vector<Pair> passed;
  const auto dropAll = [&passed] {
    for (const Pair& p : passed) {
      shutdown(p.client, SHUT_RDWR);
      close(p.client);
      close(p.server);
    }
    passed.clear();
  };
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
    int listener = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      listener = listener_;
    }
    if (listener >= 0) fds.push_back({listener, POLLIN, 0});
    const size_t first = fds.size();
    for (const Pair& p : passed) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      char byte;
      if (read(wake_[0], &byte, 1) < 0) {
        // The order is read below.
      }
      int order = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        order = order_;
        if (order >= 2 && listener_ >= 0) {
          close(listener_);
          listener_ = -1;
        }
      }
      if (order >= 1) dropAll();
      if (order == 3) return;
      // Done: Drop() returns once the connections are closed.
      std::lock_guard<std::mutex> lock(mutex_);
      order_ = 0;
      continue;
    }
    if (listener >= 0 && fds[1].revents != 0) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server >= 0 &&
            connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
          passed.push_back({client, server});
          ++passed_;
        } else {
          if (server >= 0) close(server);
          close(client);
        }
      }
      continue;
    }
    // Data one way or the other; an end on either side closes both.
    std::vector<size_t> ended;
    for (size_t i = 0; i < passed.size(); ++i) {
      for (int side = 0; side < 2; ++side) {
        if (fds[first + 2 * i + side].revents == 0) continue;
        const int from = side == 0 ? passed[i].client : passed[i].server;
        const int to = side == 0 ? passed[i].server : passed[i].client;
        char buffer[65536];
        const ssize_t n = read(from, buffer, sizeof buffer);
        bool ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
          const ssize_t w = send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
          ok = w > 0;
          done += w > 0 ? w : 0;
        }
        if (!ok) {
          ended.push_back(i);
          break;
        }
      }
    }
    for (size_t k = ended.size(); k-- > 0;) {
      const Pair p = passed[ended[k]];
      close(p.client);
      close(p.server);
      passed.erase(passed.begin() + static_cast<long>(ended[k]));
    }
  }
}

void TcpRelay::Drop(bool stopListening) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    order_ = stopListening ? 2 : 1;
  }
  if (write(wake_[1], "x", 1) < 0) {
    // The thread has ended.
  }
  // The order taken before this returns: the connections are closed.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (order_ == 0) break;
    }
    usleep(2000);
  }
}

bool TcpRelay::Listen() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (listener_ >= 0) return true;
  if (!Bind()) return false;
  // The thread picks the listener up at its next wake.
  if (write(wake_[1], "x", 1) < 0) return false;
  return true;
}

TcpRelay::~TcpRelay() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      order_ = 3;
    }
    if (write(wake_[1], "x", 1) < 0) {
      // Nothing more can be done.
    }
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

}  // namespace support
