// Drawing one stereo frame: each eye's background and turning square, the
// text overlay over each, the blue-line eye code in both back buffers, and
// the swap that presents the pair. Allocates nothing.
#include "render.h"

#include <cmath>
#include <cstdint>

#include "aglString.h"
#include "app_state.h"
#include "display.h"
#include "eye_picture.h"
#include "picture/picture_render.h"
#include "stereo_picture.h"

#ifndef GL_SHARED_TEXTURE_PALETTE_EXT
#define GL_SHARED_TEXTURE_PALETTE_EXT 0x81FB
#endif
#ifndef GL_TEXTURE_RECTANGLE_EXT
#define GL_TEXTURE_RECTANGLE_EXT 0x84F5
#endif
#ifndef GL_VERTEX_PROGRAM_ARB
#define GL_VERTEX_PROGRAM_ARB 0x8620
#endif

namespace {

// The square's angle in degrees, kept in [0, 360).
GLfloat rotation = 0.0f;
EventLoopTimerUPP sTimerUPP = nullptr;

// Single precision to a signed 32-bit integer: toward zero, saturating,
// and not-a-number to the most negative value.
GLint Truncate(float value) {
  if (std::isnan(value)) return INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<GLint>(value);
}

// What drawing in a full-screen viewport of its own changes, saved so that
// it can be put back in reverse order.
struct SavedView {
  GLint viewport[4];
  GLint matrixMode;
};

// Saves the viewport and the matrix mode, sets the full-screen viewport and
// pushes both matrices as the identity, the modelview one current.
void PushFullScreenView(GLint width, GLint height, SavedView* saved) {
  glGetIntegerv(GL_VIEWPORT, saved->viewport);
  glViewport(0, 0, width, height);
  glGetIntegerv(GL_MATRIX_MODE, &saved->matrixMode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void PopFullScreenView(const SavedView& saved) {
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(saved.matrixMode));
  glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

}  // namespace

void DrawOverlay(GLint width, GLint height) {
  SavedView saved;
  PushFullScreenView(width, height, &saved);
  glScalef(static_cast<GLfloat>(2.0 / width), static_cast<GLfloat>(-2.0 / height), 1.0f);
  glTranslatef(static_cast<GLfloat>(-width / 2.0), static_cast<GLfloat>(-height / 2.0), 0.0f);
  glColor3f(kOverlayTextColour.red, kOverlayTextColour.green, kOverlayTextColour.blue);

  glRasterPos2i(10, 12);
  DrawFrameRate(gFontList);
  glRasterPos2i(10, height - 27);
  DrawCStringGL(gcstrMode, gFontList);
  const GLubyte* vendor = glGetString(GL_VENDOR);
  glRasterPos2i(10, height - 15);
  if (vendor != nullptr) DrawCStringGL(reinterpret_cast<const char*>(vendor), gFontList);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  glRasterPos2i(10, height - 3);
  if (renderer != nullptr) DrawCStringGL(reinterpret_cast<const char*>(renderer), gFontList);

  PopFullScreenView(saved);
  glDebugStr();
}

namespace {

// One eye's line along the bottom pixel row, in a viewport and transform
// of its own; the viewport, matrix mode and matrices are as before after.
void DrawBlueLineInto(GLenum buffer, GLint window_width, GLint window_height) {
  glDrawBuffer(buffer);
  SavedView saved;
  PushFullScreenView(window_width, window_height, &saved);
  const GLfloat W = static_cast<GLfloat>(window_width);
  const GLfloat H = static_cast<GLfloat>(window_height);
  glScalef(2.0f / W, -2.0f / H, 1.0f);
  glTranslatef(-W / 2.0f, -H / 2.0f, 0.0f);
  glColor3d(kEyeCodeColour.red, kEyeCodeColour.green, kEyeCodeColour.blue);
  // Along the centres of the bottom row: y = H - 0.5 in pixel space.
  const GLfloat y = H - 0.5f;
  const GLfloat end = EyeCodeLineEnd(buffer == GL_BACK_LEFT ? kLeftEye : kRightEye, W);
  glBegin(GL_LINES);
  glVertex3f(0.0f, y, 0.0f);
  glVertex3f(end, y, 0.0f);
  glEnd();
  PopFullScreenView(saved);
}

}  // namespace

void ScaledViewport(GLint width, GLint height, GLfloat scale, GLint out[4]) {
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  const float ws = W * scale;
  const float hs = H * scale;
  const float dx = W - ws;
  const float dy = H - hs;
  out[0] = Truncate(dx / 2.0f);
  out[1] = Truncate(dy / 2.0f);
  out[2] = Truncate(ws);
  out[3] = Truncate(hs);
}

GLfloat NextRotation(GLfloat degrees) {
  // Reduced at every step, so the square keeps turning however long the
  // program runs; every sum here is exact in single precision.
  GLfloat next = degrees + 0.5f;
  if (next >= 360.0f) next -= 360.0f;
  return next;
}

void SetRotationForTesting(GLfloat degrees) { rotation = degrees; }

void DrawGL(const Rect* pRectPort) {
  const GLint width = pRectPort->right - pRectPort->left;
  const GLint height = pRectPort->bottom - pRectPort->top;
  if (gaglContext == nullptr) return;

  aglSetCurrentContext(gaglContext);
  aglDebugStr();
  aglUpdateContext(gaglContext);
  aglDebugStr();
  // Reports what was left pending since the last test, such as an error
  // raised by the previous frame's eye code.
  glDebugStr();

  GLint viewport[4];
  ScaledViewport(width, height, gfScale, viewport);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  rotation = NextRotation(rotation);
  glMatrixMode(GL_MODELVIEW);
  glDebugStr();
  glLoadIdentity();
  glDebugStr();
  glRotated(static_cast<double>(rotation), 0.0, 0.0, 1.0);
  glDebugStr();

  for (UInt32 buffer = GL_BACK_LEFT; buffer <= GL_BACK_RIGHT; ++buffer) {
    glDrawBuffer(buffer);
    const EyePicture& eye = kEyePictures[buffer == GL_BACK_LEFT ? kLeftEye : kRightEye];
    glClearColor(eye.background.red, eye.background.green, eye.background.blue, 1.0f);
    glColor3d(eye.square.red, eye.square.green, eye.square.blue);
    glClear(GL_COLOR_BUFFER_BIT);
    glDebugStr();
    glBegin(GL_QUADS);
    glVertex3d(0.7, 0.7, 0.0);
    glVertex3d(-0.7, 0.7, 0.0);
    glVertex3d(-0.7, -0.7, 0.0);
    glVertex3d(0.7, -0.7, 0.0);
    glEnd();
    glDebugStr();
    DrawOverlay(width, height);
  }

  DrawBlueLine(width, height);
  aglSwapBuffers(gaglContext);
}

void DoUpdate(void) {
  // A frozen picture: each frame turns the square from the same angle.
  const long frozen = StereoFrozenFrame();
  if (frozen >= 0) {
    GLfloat degrees = 0.0f;
    for (long i = 0; i + 1 < frozen % 720; ++i) degrees = NextRotation(degrees);
    SetRotationForTesting(degrees);
  }
  if (StereoPicture() == 0)
    DrawGL(&gRectPort);
  else
    DrawTestPicture(&gRectPort);
}

void IdleTimer(EventLoopTimerRef, void*) { DoUpdate(); }

EventLoopTimerUPP GetTimerUPP(void) {
  if (sTimerUPP == nullptr) sTimerUPP = NewEventLoopTimerUPP(IdleTimer);
  return sTimerUPP;
}

void DrawBlueLine(GLint window_width, GLint window_height) {
  glPushAttrib(0xFFFFF);
  // Anything that could change the line's colour or coverage is switched
  // off; the pop below switches each back on where it was.
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  for (GLint i = 0; i < 6; ++i) glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_SHARED_TEXTURE_PALETTE_EXT);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_3D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDisable(GL_TEXTURE_RECTANGLE_EXT);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  for (UInt32 buffer = GL_BACK_LEFT; buffer <= GL_BACK_RIGHT; ++buffer)
    DrawBlueLineInto(buffer, window_width, window_height);
  glPopAttrib();
}

void DrawBlueLine_Simple(GLint window_width, GLint window_height) {
  for (UInt32 buffer = GL_BACK_LEFT; buffer <= GL_BACK_RIGHT; ++buffer)
    DrawBlueLineInto(buffer, window_width, window_height);
}
