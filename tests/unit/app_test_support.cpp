#include "app_test_support.h"

#include <string>

#include "app_state_reset.h"

ListCalls& GlListCalls() {
  static ListCalls calls;
  return calls;
}

extern "C" GLuint __wrap_glGenLists(GLsizei range) {
  ListCalls& l = GlListCalls();
  l.calls.push_back("glGenLists " + std::to_string(range));
  const GLuint base = l.nextBase;
  l.nextBase += static_cast<GLuint>(range);
  return base;
}

extern "C" void __wrap_glDeleteLists(GLuint list, GLsizei range) {
  GlListCalls().calls.push_back("glDeleteLists " + std::to_string(list) + " " +
                                std::to_string(range));
}

void AppTest::SetUp() {
  scripted::Reset();
  GlListCalls() = ListCalls();
  ResetApplicationState();
  // A shell that never ends would hang the test run: give up after a while.
  scripted::QuitAfterWaits(10000);
}
