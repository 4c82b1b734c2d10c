// What a piece of code writes to standard error, for tests of the messages
// that the program hands to DebugStr.
#ifndef STEREOTEST_TESTS_STDERR_CAPTURE_H
#define STEREOTEST_TESTS_STDERR_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

template <typename F>
std::string StderrOf(F f) {
  std::fflush(stderr);
  char path[] = "/tmp/stereotest-stderr.XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(2);
  dup2(fd, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

#endif
