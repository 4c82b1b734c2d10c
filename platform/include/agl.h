// The OpenGL context layer: stereo pixel formats, the full-screen context,
// presentation, bitmap-font display lists and error texts, with the
// classic names and values.
//
// The real implementation runs over SDL2 and OpenGL. With the environment
// variable STEREO_EMULATION set to an emulated output (any of the outputs
// that --help lists but quad-buffer) the context is a mono one whose two back
// buffers are offscreen colour buffers; unset, only quad-buffered stereo is
// accepted. With STEREOTEST_CHECK=N the layer checks both back buffers of the
// Nth frame before presenting it, reports on standard output and posts the
// quit event. Full screen, a watchdog process restores the display's mode
// should the program die: where it can start, unless STEREOTEST_WATCHDOG=0;
// STEREOTEST_WATCHDOG=1 makes full screen fail without it. Nothing here
// exposes SDL.
#ifndef STEREOTEST_PLATFORM_AGL_H
#define STEREOTEST_PLATFORM_AGL_H

#include <GL/gl.h>

#include "toolbox.h"

// C linkage, as the classic library had: a test can stand in for a single
// operation by the linker's --wrap.
#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueAGLPixelFormat* AGLPixelFormat;
typedef struct OpaqueAGLContext* AGLContext;
typedef struct OpaqueAGLDrawable* AGLDrawable;
typedef GDHandle AGLDevice;

// Pixel-format attributes.
enum {
  AGL_NONE = 0,
  AGL_RGBA = 4,
  AGL_DOUBLEBUFFER = 5,
  AGL_STEREO = 6,
  AGL_PIXEL_SIZE = 50,
  AGL_FULLSCREEN = 54,
  AGL_ACCELERATED = 73
};

// Error codes.
enum {
  AGL_NO_ERROR = 0,
  AGL_BAD_ATTRIBUTE = 10000,
  AGL_BAD_PROPERTY = 10001,
  AGL_BAD_PIXELFMT = 10002,
  AGL_BAD_RENDINFO = 10003,
  AGL_BAD_CONTEXT = 10004,
  AGL_BAD_DRAWABLE = 10005,
  AGL_BAD_GDEV = 10006,
  AGL_BAD_STATE = 10007,
  AGL_BAD_VALUE = 10008,
  AGL_BAD_MATCH = 10009,
  AGL_BAD_ENUM = 10010,
  AGL_BAD_OFFSCREEN = 10011,
  AGL_BAD_FULLSCREEN = 10012,
  AGL_BAD_WINDOW = 10013,
  AGL_BAD_POINTER = 10014,
  AGL_BAD_MODULE = 10015,
  AGL_BAD_ALLOC = 10016,
  AGL_BAD_CONNECTION = 10017
};

// True when the OpenGL library can be loaded: the context service exists.
GLboolean aglIsAvailable(void);

AGLPixelFormat aglChoosePixelFormat(const AGLDevice* gdevs, GLint ndev, const GLint* attribs);
void aglDestroyPixelFormat(AGLPixelFormat pix);
AGLContext aglCreateContext(AGLPixelFormat pix, AGLContext share);
GLboolean aglDestroyContext(AGLContext ctx);
GLboolean aglSetFullScreen(AGLContext ctx, GLsizei width, GLsizei height, GLsizei freq,
                           GLint device);
GLboolean aglSetDrawable(AGLContext ctx, AGLDrawable draw);
GLboolean aglSetCurrentContext(AGLContext ctx);
AGLContext aglGetCurrentContext(void);
GLboolean aglUpdateContext(AGLContext ctx);
void aglSwapBuffers(AGLContext ctx);

// Builds one display list per character code from first on: the glyph as a
// bitmap at size points (taken as pixels), drawn at the raster position,
// which then moves on by the glyph's advance.
GLboolean aglUseFont(AGLContext ctx, GLint fontID, Style face, GLint size, GLint first, GLint count,
                     GLint base);

// Not of the classic library: the exit status that the self-check asked for
// by STEREOTEST_CHECK calls for. 0 when both eyes passed or no check was
// asked for; 2 when an eye did not pass or the program quit before the check.
// 1, whatever the check found, once the display's configuration could not
// be given back as it was recorded (a mode another client deleted).
GLint aglSelfCheckStatus(void);

// The pending error, which the call clears.
GLenum aglGetError(void);
// A text naming the error; for the error last raised, with its cause.
const GLubyte* aglErrorString(GLenum code);

#ifdef __cplusplus
}
#endif

#endif
