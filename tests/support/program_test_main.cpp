// The main of the tests of the built program: their arguments
// (program_test.h) are read first, --server picks the row of the
// program's table of servers (server_table.h), and the test becomes the subreaper of
// what it starts, so that a watchdog the program leaves comes to it.
#include <gtest/gtest.h>

#include <cstdio>

#include "process_watch.h"
#include "program_test.h"
#include "selected_tests.h"
#include "server_table.h"

int main(int argc, char** argv) {
  const bool given = support::ReadArguments(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!given) {
    std::fprintf(stderr, "%s: --stereotest=PATH is required\n", argv[0]);
    return 2;
  }
  if (!support::ApplyServer(argv[0])) return 2;
  support::BecomeSubreaper();
  return support::RunSelectedTests();
}
