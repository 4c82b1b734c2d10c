#include "app_test_support.h"

#include <deque>
#include <map>
#include <sstream>
#include <string>

#include "app_state_reset.h"
#include "scripted_command_line.h"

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

namespace {

struct GlFailure {
  std::string call;
  int remaining;
  GLenum code;
};

struct GlState {
  std::deque<GLenum> pending;
  std::vector<GlFailure> failures;
  std::map<GLenum, const char*> strings = {{GL_VENDOR, "Scripted vendor"},
                                           {GL_RENDERER, "Scripted renderer"}};
  std::vector<glscript::TextLine> text;
  GLint viewport[4] = {0, 0, 640, 480};
  GLint matrixMode = GL_MODELVIEW;
};

GlState& Gl() {
  static GlState state;
  return state;
}

template <typename... Args>
void RecordGl(const char* name, const Args&... args) {
  std::ostringstream out;
  out << name;
  ((out << ' ' << args), ...);
  const std::string call = out.str();
  scripted::RecordCall(call);
  for (GlFailure& f : Gl().failures)
    if (f.call == call && f.remaining > 0 && --f.remaining == 0) Gl().pending.push_back(f.code);
}

}  // namespace

namespace glscript {

void Reset() { Gl() = GlState(); }
void RaiseError(GLenum code) { Gl().pending.push_back(code); }
void FailCall(const std::string& call, int nth, GLenum code) {
  Gl().failures.push_back({call, nth, code});
}
void SetString(GLenum name, const char* text) { Gl().strings[name] = text; }
const std::vector<TextLine>& Text() { return Gl().text; }

}  // namespace glscript

extern "C" {

GLenum __wrap_glGetError(void) {
  RecordGl("glGetError");
  if (Gl().pending.empty()) return GL_NO_ERROR;
  const GLenum code = Gl().pending.front();
  Gl().pending.pop_front();
  return code;
}

void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  RecordGl("glViewport", x, y, width, height);
  const GLint v[4] = {x, y, width, height};
  for (int i = 0; i < 4; ++i) Gl().viewport[i] = v[i];
}

void __real_glGetIntegerv(GLenum name, GLint* data);
void __wrap_glGetIntegerv(GLenum name, GLint* data) {
  if (name == GL_VIEWPORT) {
    for (int i = 0; i < 4; ++i) data[i] = Gl().viewport[i];
  } else if (name == GL_MATRIX_MODE) {
    *data = Gl().matrixMode;
  } else {
    __real_glGetIntegerv(name, data);
  }
}

void __wrap_glMatrixMode(GLenum mode) {
  RecordGl("glMatrixMode", mode);
  Gl().matrixMode = static_cast<GLint>(mode);
}

void __wrap_glLoadIdentity(void) { RecordGl("glLoadIdentity"); }
void __wrap_glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  RecordGl("glRotated", angle, x, y, z);
}
void __wrap_glDrawBuffer(GLenum buffer) { RecordGl("glDrawBuffer", buffer); }
void __wrap_glClear(GLbitfield mask) { RecordGl("glClear", mask); }
void __wrap_glBegin(GLenum mode) { RecordGl("glBegin", mode); }
void __wrap_glEnd(void) { RecordGl("glEnd"); }
void __wrap_glPushAttrib(GLbitfield mask) { RecordGl("glPushAttrib", mask); }
void __wrap_glPopAttrib(void) { RecordGl("glPopAttrib"); }

void __wrap_glRasterPos2i(GLint x, GLint y) {
  RecordGl("glRasterPos2i", x, y);
  Gl().text.push_back({x, y, ""});
}

void __wrap_glCallList(GLuint list) {
  if (!Gl().text.empty()) Gl().text.back().text += static_cast<char>(list - gFontList);
}

const GLubyte* __wrap_glGetString(GLenum name) {
  RecordGl("glGetString", name);
  auto it = Gl().strings.find(name);
  return reinterpret_cast<const GLubyte*>(it == Gl().strings.end() ? nullptr : it->second);
}

}  // extern "C"

void AppTest::SetUp() {
  scripted::Reset();
  scripted::SetCommandLineMode(false, 0, 0);
  glscript::Reset();
  GlListCalls() = ListCalls();
  ResetApplicationState();
  // A shell that never ends would hang the test run: give up after a while.
  scripted::QuitAfterWaits(10000);
}
