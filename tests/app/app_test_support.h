// Shared by the application's unit tests: a fresh application state and a
// scripted platform for each test, and GL as far as the tests follow it.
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

// GL without a context, as the unit tests' stand-ins (--wrap) answer it.
// Each of glGetError, glViewport, glMatrixMode, glLoadIdentity, glRotated,
// glDrawBuffer, glClear, glBegin, glEnd, glPushAttrib, glPopAttrib,
// glRasterPos2i and glGetString goes into the scripted call log as its name
// and arguments ("glMatrixMode 5888"), in order with the toolbox and
// context calls. glGetIntegerv answers the viewport and the matrix mode last
// set; glCallList adds its character, the list less gFontList, to the text
// at the last raster position. Errors left pending come out of glGetError
// one a call, in the order they were raised.
namespace glscript {

void Reset();
// Leaves code pending now, as a call before the test would have.
void RaiseError(GLenum code);
// The nth call from now logged as call (1 for the next) leaves code pending.
void FailCall(const std::string& call, int nth, GLenum code);
// What glGetString answers for name; null for no string. At first
// "Scripted vendor" and "Scripted renderer".
void SetString(GLenum name, const char* text);

struct TextLine {
  GLint x, y;        // the raster position
  std::string text;  // the characters drawn from there
};
const std::vector<TextLine>& Text();

}  // namespace glscript

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

#endif
