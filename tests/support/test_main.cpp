// The main of the test programs that need no arguments of their own.
#include <gtest/gtest.h>

#include "platform_main.h"
#include "selected_tests.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return support::RunSelectedTests();
}
