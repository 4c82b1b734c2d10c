/* The stereo GL's own check, run by build.sh against a private X server:
 * a double-buffered RGBA stereo visual can be chosen (glXChooseVisual with
 * GLX_STEREO, as SDL asks for it), a context on it (made current on an
 * unmapped window) reports GL_STEREO, and its two back buffers are
 * separate: each cleared to its own colour reads back as that colour.
 * Prints one line saying what it found; exits 0 only when all of it holds.
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int fail(const char* why) {
  fprintf(stderr, "stereo-gl check: %s\n", why);
  return 1;
}

/* Clears the buffer `buffer` to (r, g, b) and reads its middle pixel back
 * from the same buffer; 1 when it reads as that colour. */
static int cleared_and_read(GLenum buffer, GLubyte r, GLubyte g, GLubyte b) {
  GLubyte got[4] = {0, 0, 0, 0};
  glDrawBuffer(buffer);
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(buffer);
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
  return got[0] == r && got[1] == g && got[2] == b;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return fail("cannot open the X display");
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_STEREO, GLX_RED_SIZE,   8,  GLX_GREEN_SIZE,
                      8,        GLX_BLUE_SIZE,    8,          GLX_DEPTH_SIZE, 16, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == NULL) return fail("glXChooseVisual with GLX_STEREO found no visual");
  int stereo_attribute = 0;
  glXGetConfig(display, visual, GLX_STEREO, &stereo_attribute);
  if (!stereo_attribute) return fail("the chosen visual does not say GLX_STEREO");
  Window root = RootWindow(display, visual->screen);
  XSetWindowAttributes window_attributes;
  memset(&window_attributes, 0, sizeof window_attributes);
  window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  window_attributes.border_pixel = 0;
  Window window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap | CWBorderPixel, &window_attributes);
  GLXContext context = glXCreateContext(display, visual, NULL, True);
  if (context == NULL) return fail("no context could be made on the stereo visual");
  if (!glXMakeCurrent(display, window, context))
    return fail("the stereo context could not be made current");
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  if (!stereo) return fail("GL_STEREO reads false on the stereo context");
  glViewport(0, 0, 16, 16);
  int left = cleared_and_read(GL_BACK_LEFT, 200, 10, 0);
  int right = cleared_and_read(GL_BACK_RIGHT, 0, 10, 200);
  /* The left one read again: a right clear that went to the left buffer
   * shows here. */
  GLubyte got[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK_LEFT);
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
  int left_kept = got[0] == 200 && got[1] == 10 && got[2] == 0;
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    fprintf(stderr, "stereo-gl check: GL error 0x%x with the back buffers\n", error);
    return 1;
  }
  if (!left || !right || !left_kept)
    return fail("GL_BACK_LEFT and GL_BACK_RIGHT do not keep their own colours");
  printf("stereo-gl check: %s, %s: stereo visual 0x%lx, GL_STEREO true, two back buffers\n",
         (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION),
         (unsigned long)visual->visualid);
  glXMakeCurrent(display, None, NULL);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFree(visual);
  XCloseDisplay(display);
  return 0;
}
