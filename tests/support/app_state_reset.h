// The application state as a new process has it, for tests that run the
// program's procedures many times in one process.
#ifndef STEREOTEST_TESTS_APP_STATE_RESET_H
#define STEREOTEST_TESTS_APP_STATE_RESET_H

#include "app_state.h"

inline void ResetApplicationState() {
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
}

#endif
