// What a piece of code writes to standard error (or output), for tests of
// the messages that the program hands to DebugStr and of the lines it says.
#ifndef STEREOTEST_TESTS_STDERR_CAPTURE_H
#define STEREOTEST_TESTS_STDERR_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// What f writes to stream, whose descriptor is fd, read back from a file
// of its own.
template <typename F>
std::string OutputOf(std::FILE* stream, int fd, F f) {
  std::fflush(stream);
  char path[] = "/tmp/stereotest-output.XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(fd);
  dup2(file, fd);
  f();
  std::fflush(stream);
  dup2(saved, fd);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

template <typename F>
std::string StderrOf(F f) {
  return OutputOf(stderr, 2, f);
}

template <typename F>
std::string StdoutOf(F f) {
  return OutputOf(stdout, 1, f);
}

#endif
