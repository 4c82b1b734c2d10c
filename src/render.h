// Drawing one stereo frame: both eye images with their overlay, the
// blue-line eye code, and the swap that presents the pair.
#ifndef STEREOTEST_RENDER_H
#define STEREOTEST_RENDER_H

#include "agl.h"
#include "toolbox.h"

void DrawGL(const Rect* pRectPort);
// The overlay text in pixel space (the frame rate at the top left, the
// mode, vendor and renderer at the bottom left), drawn in the full-screen
// viewport; the viewport, matrix mode and both matrices are as before.
void DrawOverlay(GLint width, GLint height);
void DoUpdate(void);
void IdleTimer(EventLoopTimerRef inTimer, void* userData);
EventLoopTimerUPP GetTimerUPP(void);

// The eye code: a pure blue line along the bottom pixel row, half the width
// in the left back buffer and the full width in the right one. Leaves every
// piece of GL state as it found it.
void DrawBlueLine(GLint window_width, GLint window_height);
// The same lines drawn in whatever state is in effect; leaves the draw
// buffer at GL_BACK_RIGHT and the current colour blue.
void DrawBlueLine_Simple(GLint window_width, GLint window_height);

// The scaled viewport for a width, height and zoom factor, in single
// precision with truncation; out is x, y, width, height.
void ScaledViewport(GLint width, GLint height, GLfloat scale, GLint out[4]);
// The angle of the square after one more frame, in [0, 360).
GLfloat NextRotation(GLfloat rotation);
// Sets the angle the next frame starts from.
void SetRotationForTesting(GLfloat degrees);

#endif
