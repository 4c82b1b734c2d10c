#include "selected_tests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace support {

int RunSelectedTests() {
  const int status = RUN_ALL_TESTS();
  if (GTEST_FLAG_GET(list_tests)) return status;
  // The count is of the tests that passed the filter, skipped ones among them.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    const std::string filter = GTEST_FLAG_GET(filter);
    std::fprintf(stderr, "%s: no test selected (--gtest_filter=%s): a run of nothing fails\n",
                 program_invocation_short_name, filter.c_str());
    return 1;
  }
  return status;
}

}  // namespace support
