#include "app_test_support.h"

#include <string>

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
  gBitsPerPixel = 32;
  gContextWidth = 640;
  gContextHeight = 480;
  ghTargetDevice = nullptr;
  gaglContext = nullptr;
  gFontList = 0;
  gcstrMode[0] = '\0';
  gRectPort = Rect{0, 0, 0, 0};
  gTimer = nullptr;
  gSleepTime = 10;
  gDone = false;
  gfScale = 1.0f;
  // A shell that never ends would hang the test run: give up after a while.
  scripted::QuitAfterWaits(10000);
}
