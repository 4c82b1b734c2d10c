// Shared by the application's unit tests: a fresh application state and a
// scripted platform for each test.
#ifndef STEREOTEST_TESTS_APP_TEST_SUPPORT_H
#define STEREOTEST_TESTS_APP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state.h"
#include "scripted.h"

// Lists reserved and deleted through GL, as the test's stand-ins saw them.
struct ListCalls {
  std::vector<std::string> calls;
  GLuint nextBase = 1000;
};
ListCalls& GlListCalls();

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

#endif
