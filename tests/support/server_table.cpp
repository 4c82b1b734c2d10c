#include "server_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

namespace {

std::vector<ServerRow>& Rows() {
  // Filled during static initialisation, from the test files' tables.
  static std::vector<ServerRow> rows;
  return rows;
}

}  // namespace

void AddServer(const ServerRow& row) { Rows().push_back(row); }

bool ApplyServer(const char* program) {
  const std::string& server = Arguments().server;
  // A program without a table takes --server as it is.
  if (Rows().empty() || server.empty()) return true;
  for (const ServerRow& row : Rows()) {
    if (server != row.name) continue;
    if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, row.tests);
    return true;
  }
  std::string names;
  for (const ServerRow& row : Rows()) names += std::string(names.empty() ? "" : ", ") + row.name;
  std::fprintf(stderr, "%s: --server=%s is not in its table of servers (%s)\n", program,
               server.c_str(), names.c_str());
  return false;
}

}  // namespace support
