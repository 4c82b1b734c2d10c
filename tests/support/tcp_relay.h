// A forwarder of X connections over loopback TCP, as ssh -X or a proxy
// passes them on: it listens on 127.0.0.1 at an X display's port (6000 + N)
// and passes each connection, both ways, to a local server's Unix socket.
// Drop() closes every connection it passes (the forwarder dropped); it
// listens on unless told to stop, and can listen again. It runs on a
// thread of the test's own.
#ifndef STEREOTEST_TESTS_SUPPORT_TCP_RELAY_H
#define STEREOTEST_TESTS_SUPPORT_TCP_RELAY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace support {

class TcpRelay {
 public:
  TcpRelay() = default;
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;
  ~TcpRelay();
  // Passes connections on to the local server that display (":N") names,
  // listening at the first free display number from 50 on; false with the
  // reason in *why.
  bool Start(const std::string& display, std::string* why);
  // "127.0.0.1:M", for DISPLAY.
  std::string Name() const { return "127.0.0.1:" + std::to_string(number_); }
  // Every connection passed on so far closed, both ends, at once; with
  // stopListening, no new one taken until Listen().
  void Drop(bool stopListening);
  // Takes new connections again after a Drop(true); false when the port
  // could not be had again.
  bool Listen();
  // How many connections it has passed on since its start.
  int Passed() const { return passed_; }

 private:
  void Run();
  bool Bind();
  std::string path_;
  int number_ = -1;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> passed_{0};
  // What the thread is to do at its next wake: 0 nothing, 1 drop, 2 drop
  // and stop listening, 3 end.
  std::mutex mutex_;
  int order_ = 0;
  std::thread thread_;
};

}  // namespace support

#endif
