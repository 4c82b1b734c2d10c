// Helpers of the context-layer tests: the program's attribute list, running
// this test binary again as a child with another environment, reading the
// X screen back (xwd of the root window) and the mode xrandr reports.
#ifndef STEREOTEST_TESTS_AGL_TEST_SUPPORT_H
#define STEREOTEST_TESTS_AGL_TEST_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "agl.h"
#include "rgb.h"

namespace agltest {

// The attribute list the program passes.
inline const GLint* ProgramAttributes() {
  static const GLint attribs[] = {AGL_RGBA,       AGL_DOUBLEBUFFER, AGL_ACCELERATED, AGL_STEREO,
                                  AGL_FULLSCREEN, AGL_PIXEL_SIZE,   32,              AGL_NONE};
  return attribs;
}

inline std::string AglText() {
  const GLenum code = aglGetError();
  return std::to_string(code) + " " + reinterpret_cast<const char*>(aglErrorString(code));
}

// An environment change for a child: a null value unsets the variable.
typedef std::vector<std::pair<std::string, const char*>> EnvChanges;

struct ChildResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // what it wrote to stdout
};

// Runs this binary again with args and the environment changed, so that a
// case sees SDL start afresh.
inline ChildResult RunSelf(const std::vector<std::string>& args, const EnvChanges& env) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    for (const auto& change : env) {
      if (change.second)
        setenv(change.first.c_str(), change.second, 1);
      else
        unsetenv(change.first.c_str());
    }
    std::vector<char*> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self, argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

inline std::string RunCommand(const char* command) {
  std::string out;
  FILE* pipe = popen(command, "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The size of the mode xrandr marks current ('*'), as "WxH", or "" .
inline std::string XrandrCurrentMode() {
  const std::string out = RunCommand("xrandr 2>&1");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (line.size() > 2 && line[0] == ' ' && line.find('*') != std::string::npos) {
      const size_t first = line.find_first_not_of(' ');
      const size_t last = line.find(' ', first);
      return line.substr(first, last - first);
    }
    start = end + 1;
  }
  return "";
}

// The X screen as xwd of the root window shows it.
struct Screen {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t XwdField(const std::string& data, int index) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * index;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Reads a TrueColor screen of 32 bits a pixel, the only kind the test
// servers have.
inline bool CaptureScreen(Screen* screen, std::string* why) {
  const std::string data = RunCommand("xwd -root -silent");
  if (data.size() < 100) {
    *why = "xwd gave " + std::to_string(data.size()) + " bytes";
    return false;
  }
  const uint32_t headerSize = XwdField(data, 0);
  const int width = static_cast<int>(XwdField(data, 4));
  const int height = static_cast<int>(XwdField(data, 5));
  const uint32_t byteOrder = XwdField(data, 7);
  const uint32_t bitsPerPixel = XwdField(data, 11);
  const uint32_t bytesPerLine = XwdField(data, 12);
  const uint32_t masks[3] = {XwdField(data, 14), XwdField(data, 15), XwdField(data, 16)};
  const uint32_t colors = XwdField(data, 19);
  const size_t offset = headerSize + 12 * static_cast<size_t>(colors);
  if (bitsPerPixel != 32 || data.size() < offset + bytesPerLine * static_cast<size_t>(height)) {
    *why = "xwd image of " + std::to_string(bitsPerPixel) + " bits a pixel and " +
           std::to_string(data.size()) + " bytes is not understood";
    return false;
  }
  screen->width = width;
  screen->height = height;
  screen->pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row =
        reinterpret_cast<const unsigned char*>(data.data()) + offset + y * bytesPerLine;
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = row + 4 * x;
      const uint32_t v = byteOrder == 0 ? (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 |
                                           uint32_t(p[1]) << 8 | p[0])
                                        : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
                                           uint32_t(p[2]) << 8 | p[3]);
      int c[3];
      for (int i = 0; i < 3; ++i) c[i] = static_cast<int>((v & masks[i]) >> MaskShift(masks[i]));
      screen->pixels[static_cast<size_t>(y) * width + x] = {c[0], c[1], c[2]};
    }
  }
  return true;
}

}  // namespace agltest

#endif
