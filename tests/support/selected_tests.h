// A test program's run of its tests. Test programs are split across X
// servers by --gtest_filter, and a filter that no longer matches (a test
// renamed, a typing slip) would otherwise run nothing and pass.
#ifndef STEREOTEST_TESTS_SUPPORT_SELECTED_TESTS_H
#define STEREOTEST_TESTS_SUPPORT_SELECTED_TESTS_H

namespace support {

// RUN_ALL_TESTS() after InitGoogleTest, except that a run that selects no
// test at all says so on standard error and returns 1. Listing the tests
// (--gtest_list_tests) is not a run.
int RunSelectedTests();

}  // namespace support

#endif
