// A fake X server that takes the connection and never answers, as a
// stopped or frozen server or a dead forwarding: a Unix socket listening
// where X clients look for display N, which never writes. The display
// number is reserved with the lock file X servers take, so that none
// starts on it meanwhile.
#ifndef STEREOTEST_TESTS_SUPPORT_SILENT_X_SERVER_H
#define STEREOTEST_TESTS_SUPPORT_SILENT_X_SERVER_H

#include <string>

namespace support {

class SilentXServer {
 public:
  SilentXServer() = default;
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;
  ~SilentXServer();
  // Listens on a free display number; false when none could be had.
  bool Open();
  // ":N", for DISPLAY.
  std::string Name() const { return ":" + std::to_string(display_); }

 private:
  int display_ = -1;
  int socket_ = -1;
  std::string lock_, path_;
};

}  // namespace support

#endif
