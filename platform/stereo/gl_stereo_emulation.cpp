// Emulated stereo: a mono OpenGL context whose two back buffers GL_BACK_LEFT
// and GL_BACK_RIGHT are the two colour buffers of a framebuffer object, and
// the presentation of that pair in the window. Each STEREO_EMULATION value
// is one row of a table of placements (which eye goes where, which rows,
// which colour channels) that one presenter carries out.
//
// The layer's own calls of glDrawBuffer, glReadBuffer, glGetIntegerv and
// glGetBooleanv are routed here by the linker (--wrap); while a context with
// a pair is current they translate the stereo buffer names and answer the
// stereo queries, otherwise they pass straight through. Front buffers are
// not emulated: GL_FRONT_LEFT and GL_FRONT_RIGHT reach the framebuffer
// object unchanged and fail there as OpenGL says.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "stereo/gl_procs.h"

extern "C" {
void __real_glDrawBuffer(GLenum mode);
void __real_glReadBuffer(GLenum mode);
void __real_glGetIntegerv(GLenum pname, GLint* data);
void __real_glGetBooleanv(GLenum pname, GLboolean* data);
void __wrap_glDrawBuffer(GLenum mode);
void __wrap_glReadBuffer(GLenum mode);
void __wrap_glGetIntegerv(GLenum pname, GLint* data);
void __wrap_glGetBooleanv(GLenum pname, GLboolean* data);
}

struct GlEmuPair {
  GLuint framebuffer;
  GLuint color[2];  // left, right
  int width;
  int height;
  // A copy of one eye for presentations that take every second row;
  // 0 until one needs it.
  GLuint rowTexture;
  int rowTextureWidth;
  int rowTextureHeight;
  // The objects of the outputs composed in platform/stereo/; null until used.
  GlOutputObjects* outputs;
};

namespace {

GlEmuProcs sGl = {};
bool sGlLoaded = false;
// The pair of the current context; null when the current context has none.
GlEmuPair* sActive = nullptr;

const GLenum kBothBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};

template <typename Proc>
bool GlEmuLoad(Proc* proc, const char* name) {
  *proc = reinterpret_cast<Proc>(SdlGlProcAddress(name));
  return *proc != nullptr;
}

// GLX hands out the same entry points for every context, so they are looked
// up once, while the first context that needs them is current.
bool GlEmuLoadProcs(std::string* why) {
  if (sGlLoaded) return true;
  const char* missing = nullptr;
#define GL_EMU_LOAD(type, name) \
  if (!missing && !GlEmuLoad(&sGl.name, "gl" #name)) missing = "gl" #name;
  GL_EMU_PROCS(GL_EMU_LOAD)
#undef GL_EMU_LOAD
  if (missing) {
    if (why) *why = std::string("OpenGL offers no ") + missing;
    return false;
  }
  sGlLoaded = true;
  return true;
}

// Gives both colour buffers storage of the pair's size and checks that the
// framebuffer can be drawn into. Leaves the pair bound.
bool GlEmuAllocate(GlEmuPair* pair, std::string* why) {
  GLint oldRenderbuffer = 0;
  __real_glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
  sGl.BindFramebuffer(GL_FRAMEBUFFER, pair->framebuffer);
  for (int eye = 0; eye < 2; ++eye) {
    sGl.BindRenderbuffer(GL_RENDERBUFFER, pair->color[eye]);
    sGl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pair->width, pair->height);
    sGl.FramebufferRenderbuffer(GL_FRAMEBUFFER, kBothBuffers[eye], GL_RENDERBUFFER,
                                pair->color[eye]);
  }
  sGl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderbuffer));
  const GLenum status = sGl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    if (why) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "the offscreen stereo pair of two %dx%d RGBA8 buffers is incomplete "
                    "(framebuffer status 0x%04X)",
                    pair->width, pair->height, status);
      *why = text;
    }
    return false;
  }
  return true;
}

GLint GlEmuStereoName(GLint value) {
  switch (value) {
    case GL_COLOR_ATTACHMENT0:
      return GL_BACK_LEFT;
    case GL_COLOR_ATTACHMENT1:
      return GL_BACK_RIGHT;
    default:
      return value;
  }
}

// How one eye reaches the window: the part of the window it fills (in
// fractions of the window's size, y upward as in OpenGL), which of the
// window's rows it fills, which of its colour channels it brings, and
// whether they are added to what is there (the other channels add 0) or
// replace it (the other channels become 0).
struct GlEmuPlacement {
  int eye;  // 0 left, 1 right
  float x0, y0, x1, y1;
  int rowParity;  // -1: every row; 0 or 1: the rows, counted from the top, of that parity
  bool red, green, blue;
  bool add;
};

struct GlEmuLayout {
  GlEmuMode mode;
  const char* name;  // the STEREO_EMULATION value
  int count;
  GlEmuPlacement placements[2];
};

// Placements are applied in order; a later one covers an earlier one.
const GlEmuLayout kLayouts[] = {
    {kGlEmuSideBySide,
     "side-by-side",
     2,
     {{0, 0.0f, 0.0f, 0.5f, 1.0f, -1, true, true, true, false},
      {1, 0.5f, 0.0f, 1.0f, 1.0f, -1, true, true, true, false}}},
    {kGlEmuTopBottom,
     "top-bottom",
     2,
     {{0, 0.0f, 0.5f, 1.0f, 1.0f, -1, true, true, true, false},
      {1, 0.0f, 0.0f, 1.0f, 0.5f, -1, true, true, true, false}}},
    // The left eye everywhere first; the right eye then takes every second
    // row, so the top row stays the left eye's.
    {kGlEmuInterleaved,
     "interleaved",
     2,
     {{0, 0.0f, 0.0f, 1.0f, 1.0f, -1, true, true, true, false},
      {1, 0.0f, 0.0f, 1.0f, 1.0f, 1, true, true, true, false}}},
    {kGlEmuAnaglyph,
     "anaglyph",
     2,
     {{0, 0.0f, 0.0f, 1.0f, 1.0f, -1, true, false, false, false},
      {1, 0.0f, 0.0f, 1.0f, 1.0f, -1, false, true, true, true}}},
    {kGlEmuLeftOnly, "left", 1, {{0, 0.0f, 0.0f, 1.0f, 1.0f, -1, true, true, true, false}}},
    {kGlEmuRightOnly, "right", 1, {{1, 0.0f, 0.0f, 1.0f, 1.0f, -1, true, true, true, false}}},
    // No placements: composed by presenters of their own (platform/stereo/).
    {kGlEmuColumnInterleaved, "column-interleaved", 0, {}},
    {kGlEmuCheckerboard, "checkerboard", 0, {}},
    {kGlEmuFramePacking, "frame-packing", 0, {}},
    {kGlEmuFrameSequential, "frame-sequential", 0, {}},
    {kGlEmuAnaglyphDubois, "anaglyph-dubois", 0, {}},
    {kGlEmuAnaglyphGreenMagenta, "anaglyph-green-magenta", 0, {}},
    {kGlEmuAnaglyphAmberBlue, "anaglyph-amber-blue", 0, {}},
};

// Copies the read buffer into the window's rectangle through the pixel
// path, which picks the channels by its colour scale and adds by blending.
// (The colour write mask would be simpler, but neither blits nor Mesa's
// glCopyPixels obey it.) Everything it changes is attribute state, which
// the push backs up and the pop restores.
void GlEmuCopyChannels(const GlEmuPair* pair, const GlEmuPlacement& p, int x0, int y0, int x1,
                       int y1) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  GlDisableColourChanges();
  GlResetPixelTransfer();
  glPixelTransferf(GL_RED_SCALE, p.red ? 1.0f : 0.0f);
  glPixelTransferf(GL_GREEN_SCALE, p.green ? 1.0f : 0.0f);
  glPixelTransferf(GL_BLUE_SCALE, p.blue ? 1.0f : 0.0f);
  if (p.add) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
  }
  glPixelZoom(static_cast<float>(x1 - x0) / pair->width,
              static_cast<float>(y1 - y0) / pair->height);
  sGl.WindowPos2i(x0, y0);
  glCopyPixels(0, 0, pair->width, pair->height, GL_COLOR);
  glPopAttrib();
}

// What the row copy changes that the attribute stacks do not give back.
struct GlEmuRowsBackup {
  GLint activeTexture = GL_TEXTURE0;
  GLint program = 0;
  GLint matrixMode = GL_MODELVIEW;
};

GlEmuRowsBackup GlEmuBackupForRows() {
  GlEmuRowsBackup backup;
  __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &backup.activeTexture);
  __real_glGetIntegerv(GL_CURRENT_PROGRAM, &backup.program);
  __real_glGetIntegerv(GL_MATRIX_MODE, &backup.matrixMode);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  return backup;
}

// The eye in a texture of the pair's size on unit 0, the stipple that lets
// through the rows of p's parity, and fixed-function drawing of one quad in
// window coordinates; the three matrices are pushed before they are set.
void GlEmuSetUpRows(GlEmuPair* pair, const GlEmuPlacement& p, const GlEmuRowsBackup& backup,
                    int width, int height) {
  sGl.ActiveTexture(GL_TEXTURE0);
  if (backup.program != 0) sGl.UseProgram(0);

  if (pair->rowTexture == 0) glGenTextures(1, &pair->rowTexture);
  glBindTexture(GL_TEXTURE_2D, pair->rowTexture);
  if (pair->rowTextureWidth != pair->width || pair->rowTextureHeight != pair->height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pair->width, pair->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    pair->rowTextureWidth = pair->width;
    pair->rowTextureHeight = pair->height;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, pair->width, pair->height);

  // The stipple is laid from the window's bottom row up, 32 rows a turn; the
  // rows wanted are counted from the top, hence the height in the parity.
  GLubyte stipple[32 * 4];
  for (int row = 0; row < 32; ++row) {
    const GLubyte bits = (height - 1 - row) % 2 == p.rowParity ? 0xFF : 0x00;
    for (int i = 0; i < 4; ++i) stipple[row * 4 + i] = bits;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPolygonStipple(stipple);

  GlDisableColourChanges();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_POLYGON_STIPPLE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// In the reverse order of the back-up and the set-up.
void GlEmuRestoreRows(const GlEmuRowsBackup& backup) {
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(backup.matrixMode));
  glPopClientAttrib();
  glPopAttrib();
  if (backup.program != 0) sGl.UseProgram(static_cast<GLuint>(backup.program));
  sGl.ActiveTexture(static_cast<GLenum>(backup.activeTexture));
}

// Every second row of the window's rectangle from the read buffer, the eye's
// row at the same height: the eye is copied into a texture once and drawn
// as one quad through a polygon stipple that lets only those rows through.
// (A blit per row costs a software renderer most of its frame rate.)
void GlEmuCopyRows(GlEmuPair* pair, const GlEmuPlacement& p, int x0, int y0, int x1, int y1,
                   int width, int height) {
  const GlEmuRowsBackup backup = GlEmuBackupForRows();
  GlEmuSetUpRows(pair, p, backup, width, height);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(x0, y0);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(x1, y0);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(x1, y1);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(x0, y1);
  glEnd();
  GlEmuRestoreRows(backup);
}

// One placement, with the pair bound for reading and the window's back
// buffer for drawing.
void GlEmuPlace(GlEmuPair* pair, const GlEmuPlacement& p, int width, int height) {
  __real_glReadBuffer(kBothBuffers[p.eye]);
  const int x0 = static_cast<int>(p.x0 * width), x1 = static_cast<int>(p.x1 * width);
  const int y0 = static_cast<int>(p.y0 * height), y1 = static_cast<int>(p.y1 * height);
  const int w = pair->width, h = pair->height;
  if (!p.red || !p.green || !p.blue || p.add) {
    GlEmuCopyChannels(pair, p, x0, y0, x1, y1);
  } else if (p.rowParity < 0) {
    sGl.BlitFramebuffer(0, 0, w, h, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  } else {
    // Each window row shows the eye's row at the same height, unsqueezed,
    // as on a polarised monitor every row belongs to one eye.
    GlEmuCopyRows(pair, p, x0, y0, x1, y1, width, height);
  }
}

// What a presentation changes of the frame's state. The read and draw
// buffers are each framebuffer's own: the pair's read buffer and the
// window's draw buffer, read with their framebuffers bound.
struct GlEmuPresentBackup {
  GLint readFramebuffer = 0;
  GLint drawFramebuffer = 0;
  GLint pairReadBuffer = 0;
  GLint windowDrawBuffer = 0;
  GLboolean scissor = GL_FALSE;
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

GlEmuPresentBackup GlEmuBackupForPresent(const GlEmuPair* pair) {
  GlEmuPresentBackup backup;
  __real_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &backup.readFramebuffer);
  __real_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &backup.drawFramebuffer);
  backup.scissor = glIsEnabled(GL_SCISSOR_TEST);
  __real_glGetBooleanv(GL_COLOR_WRITEMASK, backup.colorMask);
  sGl.BindFramebuffer(GL_READ_FRAMEBUFFER, pair->framebuffer);
  __real_glGetIntegerv(GL_READ_BUFFER, &backup.pairReadBuffer);
  sGl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  __real_glGetIntegerv(GL_DRAW_BUFFER, &backup.windowDrawBuffer);
  return backup;
}

// The pair bound for reading and the window's back buffer for drawing.
// Blits are clipped by the scissor box and, on some drivers, masked by the
// colour write mask; the frame's own drawing state must not cut the picture.
void GlEmuSetUpPresent(const GlEmuPair* pair, const GlEmuPresentBackup& backup) {
  sGl.BindFramebuffer(GL_READ_FRAMEBUFFER, pair->framebuffer);
  sGl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (backup.windowDrawBuffer != GL_BACK) __real_glDrawBuffer(GL_BACK);
  if (backup.scissor) glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// In the reverse order of the set-up, each buffer while its framebuffer is
// still bound.
void GlEmuRestorePresent(const GlEmuPresentBackup& backup) {
  glColorMask(backup.colorMask[0], backup.colorMask[1], backup.colorMask[2], backup.colorMask[3]);
  if (backup.scissor) glEnable(GL_SCISSOR_TEST);
  if (backup.windowDrawBuffer != GL_BACK)
    __real_glDrawBuffer(static_cast<GLenum>(backup.windowDrawBuffer));
  __real_glReadBuffer(static_cast<GLenum>(backup.pairReadBuffer));
  sGl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(backup.readFramebuffer));
  sGl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(backup.drawFramebuffer));
}

}  // namespace

const GlEmuProcs& GlEmuGl(void) { return sGl; }

bool GlEmuSupported(std::string* why) {
  if (!GlEmuLoadProcs(why)) return false;
  GLint buffers = 0;
  __real_glGetIntegerv(GL_MAX_DRAW_BUFFERS, &buffers);
  GLint attachments = 0;
  __real_glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
  if (buffers < 2 || attachments < 2) {
    if (why) *why = "OpenGL cannot draw into two colour buffers of one framebuffer object";
    return false;
  }
  return true;
}

GlEmuPair* GlEmuCreatePair(int width, int height, std::string* why) {
  if (!GlEmuLoadProcs(why)) return nullptr;
  GlEmuPair* pair = new GlEmuPair{0, {0, 0}, width, height, 0, 0, 0, nullptr};
  sGl.GenFramebuffers(1, &pair->framebuffer);
  sGl.GenRenderbuffers(2, pair->color);
  if (!GlEmuAllocate(pair, why)) {
    GlEmuDestroyPair(pair);
    return nullptr;
  }
  // A new framebuffer object draws into attachment 0 only; a stereo context
  // starts with GL_BACK, which is both back buffers.
  sGl.DrawBuffers(2, kBothBuffers);
  __real_glReadBuffer(GL_COLOR_ATTACHMENT0);
  return pair;
}

bool GlEmuResizePair(GlEmuPair* pair, int width, int height, std::string* why) {
  if (pair->width == width && pair->height == height) return true;
  pair->width = width;
  pair->height = height;
  return GlEmuAllocate(pair, why);
}

void GlEmuDestroyPair(GlEmuPair* pair) {
  if (!pair) return;
  if (sActive == pair) {
    sGl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    sActive = nullptr;
  }
  sGl.DeleteFramebuffers(1, &pair->framebuffer);
  sGl.DeleteRenderbuffers(2, pair->color);
  if (pair->rowTexture != 0) glDeleteTextures(1, &pair->rowTexture);
  GlOutputRelease(&pair->outputs);
  delete pair;
}

void GlEmuActivate(GlEmuPair* pair) {
  sActive = pair;
  if (pair) sGl.BindFramebuffer(GL_FRAMEBUFFER, pair->framebuffer);
}

bool GlEmuModeFromName(const char* name, GlEmuMode* mode) {
  for (const GlEmuLayout& layout : kLayouts) {
    if (std::strcmp(layout.name, name) == 0) {
      *mode = layout.mode;
      return true;
    }
  }
  return false;
}

std::string GlEmuModeNames(void) {
  std::string text;
  const size_t count = sizeof kLayouts / sizeof kLayouts[0];
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += kLayouts[i].name;
  }
  return text;
}

void GlEmuPresent(GlEmuPair* pair, GlEmuMode mode, int width, int height) {
  const GlEmuLayout* layout = nullptr;
  for (const GlEmuLayout& l : kLayouts)
    if (l.mode == mode) layout = &l;
  if (!layout) return;

  const GlEmuPresentBackup backup = GlEmuBackupForPresent(pair);
  GlEmuSetUpPresent(pair, backup);
  for (int i = 0; i < layout->count; ++i) GlEmuPlace(pair, layout->placements[i], width, height);
  if (layout->count == 0)
    GlOutputPresent(mode, &pair->outputs, pair->width, pair->height, width, height);
  GlEmuRestorePresent(backup);
}

extern "C" {

void __wrap_glDrawBuffer(GLenum mode) {
  mode = GlSwapEyeName(mode);
  if (sActive) {
    switch (mode) {
      case GL_BACK_LEFT:
      case GL_LEFT:
        __real_glDrawBuffer(GL_COLOR_ATTACHMENT0);
        return;
      case GL_BACK_RIGHT:
      case GL_RIGHT:
        __real_glDrawBuffer(GL_COLOR_ATTACHMENT1);
        return;
      case GL_BACK:
      case GL_FRONT_AND_BACK:
        sGl.DrawBuffers(2, kBothBuffers);
        return;
      default:
        break;
    }
  }
  __real_glDrawBuffer(mode);
}

void __wrap_glReadBuffer(GLenum mode) {
  if (sActive) {
    switch (mode) {
      case GL_BACK:
      case GL_BACK_LEFT:
      case GL_LEFT:
        __real_glReadBuffer(GL_COLOR_ATTACHMENT0);
        return;
      case GL_BACK_RIGHT:
      case GL_RIGHT:
        __real_glReadBuffer(GL_COLOR_ATTACHMENT1);
        return;
      default:
        break;
    }
  }
  __real_glReadBuffer(mode);
}

void __wrap_glGetIntegerv(GLenum pname, GLint* data) {
  if (sActive) {
    switch (pname) {
      case GL_STEREO:
      case GL_DOUBLEBUFFER:
        *data = 1;
        return;
      case GL_DRAW_BUFFER:
      case GL_DRAW_BUFFER0: {
        __real_glGetIntegerv(pname, data);
        if (*data == GL_COLOR_ATTACHMENT0) {
          GLint second = GL_NONE;
          __real_glGetIntegerv(GL_DRAW_BUFFER1, &second);
          if (second == GL_COLOR_ATTACHMENT1) {
            *data = GL_BACK;
            return;
          }
        }
        *data = GlSwapEyeName(static_cast<GLenum>(GlEmuStereoName(*data)));
        return;
      }
      case GL_READ_BUFFER: {
        __real_glGetIntegerv(pname, data);
        *data = GlEmuStereoName(*data);
        return;
      }
      default:
        break;
    }
  }
  __real_glGetIntegerv(pname, data);
  if (pname == GL_DRAW_BUFFER || pname == GL_DRAW_BUFFER0)
    *data = static_cast<GLint>(GlSwapEyeName(static_cast<GLenum>(*data)));
}

void __wrap_glGetBooleanv(GLenum pname, GLboolean* data) {
  if (sActive && (pname == GL_STEREO || pname == GL_DOUBLEBUFFER)) {
    *data = GL_TRUE;
    return;
  }
  __real_glGetBooleanv(pname, data);
}

}  // extern "C"
