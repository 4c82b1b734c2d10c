// A test program's servers, in the program's own file: each row names a
// server that a CTest entry gives it with --server=NAME, the tests that
// run there, and (in the program's own row type) what they expect of it.
// The main of the program tests (program_test_main.cpp) reads the table:
// --server picks the row, whose tests become the run's --gtest_filter
// unless the command line gives one; a name the table lacks fails the run.
//
//   struct Server : support::ServerRow { void (*expect)(); };
//   const Server kServers[] = {{{"xvfb", "Doctor.*"}, ExpectXvfb}, ...};
//   STEREOTEST_SERVERS(kServers);
//   ... support::ThisServer(kServers)->expect();
#ifndef STEREOTEST_TESTS_SUPPORT_SERVER_TABLE_H
#define STEREOTEST_TESTS_SUPPORT_SERVER_TABLE_H

#include <cstddef>

#include "program_test.h"

namespace support {

struct ServerRow {
  const char* name;   // as --server=NAME gives it
  const char* tests;  // the tests that run on it, as a --gtest_filter
};

// Registers a row for the main to read; STEREOTEST_SERVERS registers a
// whole table.
void AddServer(const ServerRow& row);

template <class Row, size_t N>
bool AddServerTable(const Row (&rows)[N]) {
  for (const Row& row : rows) AddServer(row);
  return true;
}

// The row of the server this run was given, null when it was given none
// (the main has refused a name that the table lacks).
template <class Row, size_t N>
const Row* ThisServer(const Row (&rows)[N]) {
  for (const Row& row : rows)
    if (Arguments().server == row.name) return &row;
  return nullptr;
}

// For the main, after GoogleTest has read its flags: applies --server to
// the run (its row's tests become the filter unless one was given); false,
// with a line naming the table's servers, when the table has no such row.
bool ApplyServer(const char* program);

}  // namespace support

#define STEREOTEST_SERVERS(rows) \
  static const bool stereotest_servers_added = ::support::AddServerTable(rows)

#endif
