// Emulated stereo: a mono OpenGL context whose two back buffers GL_BACK_LEFT
// and GL_BACK_RIGHT are the two colour buffers of a framebuffer object, and
// the presentation of that pair in the window. Each STEREO_EMULATION value
// is one row of the output table (outputs/output_table.cpp), whose
// presenter composes each of its frames: left, right and frame-sequential
// copy an eye to the whole window (here), the others are composed by
// presenters of their own (platform/outputs/), all inside one back-up and
// restore of the state they change.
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

#include "core/platform_hooks.h"
#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"
#include "outputs/outputs_state.h"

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
  // Left and right: the two layers of one array texture, so that the
  // per-pixel outputs sample the eyes where they were drawn instead of
  // copying them first, and pick an eye with one look-up.
  GLuint color;
  int width;
  int height;
  // Rows stored top row first, as the window's are (Mesa's
  // GL_MESA_framebuffer_flip_y), in the window's byte order where the
  // driver keeps it: an eye copied unscaled and unmirrored into the window
  // is then a copy of memory, where otherwise the driver draws it through
  // a texture look-up a pixel (on llvmpipe most of the cost of presenting
  // dual's two eyes, and at the start the first copy's program, which is
  // most of the first frame's cost). Only for outputs that show the eyes
  // by such copies alone: a pass that samples the array texture would see
  // it upside down.
  bool windowRows;
  // The objects of the outputs composed by their presenters; null until used.
  GlOutputObjects* outputs;
};

namespace {

OutputsState sOutputs;

const GLenum kBothBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};

// The context layer's GL library, through its hook; null where there is none.
void* GlEmuProcAddress(const char* name) {
  void* (*const load)(const char*) = CoreHooksInstalled().glProcAddress;
  return load != nullptr ? load(name) : nullptr;
}

// The pair that the program's draws and queries are routed to, as the
// context layer has it now (its hook); null: none.
GlEmuPair* GlEmuRouted() {
  GlEmuPair* (*const routed)(void) = CoreHooksInstalled().routedPair;
  return routed != nullptr ? routed() : nullptr;
}

template <typename Proc>
bool GlEmuLoad(Proc* proc, const char* name) {
  *proc = reinterpret_cast<Proc>(GlEmuProcAddress(name));
  return *proc != nullptr;
}

// GLX hands out the same entry points for every context, so they are looked
// up once, while the first context that needs them is current.
bool GlEmuLoadProcs(std::string* why) {
  if (sOutputs.glLoaded) return true;
  const char* missing = nullptr;
#define GL_EMU_LOAD(type, name) \
  if (!missing && !GlEmuLoad(&sOutputs.gl.name, "gl" #name)) missing = "gl" #name;
  GL_EMU_PROCS(GL_EMU_LOAD)
#undef GL_EMU_LOAD
  if (missing) {
    if (why) *why = std::string("OpenGL offers no ") + missing;
    return false;
  }
  sOutputs.glLoaded = true;
  return true;
}

// Stores the bound framebuffer's rows top first, as a window's, where the
// GL offers it; false where it does not.
bool GlEmuStoreWindowRows() {
  if (!CoreListHasWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                       "GL_MESA_framebuffer_flip_y"))
    return false;
  const auto parameter =
      reinterpret_cast<PFNGLFRAMEBUFFERPARAMETERIPROC>(GlEmuProcAddress("glFramebufferParameteri"));
  if (!parameter) return false;
  parameter(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
  return true;
}

// The bound array texture's storage of the pair's size: RGBA8, or for a
// pair in window order the unsized RGBA with blue first, which lets the
// driver keep the window's byte order, taken only where it gives 8 bits a
// component.
void GlEmuStore(const GlEmuPair* pair) {
  if (pair->windowRows) {
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, pair->width, pair->height, 2, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    bool eight = true;
    for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                        GL_TEXTURE_ALPHA_SIZE}) {
      GLint bits = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, size, &bits);
      eight = eight && bits == 8;
    }
    if (eight) return;
  }
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, pair->width, pair->height, 2, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
}

// Gives both colour buffers storage of the pair's size and checks that the
// framebuffer can be drawn into. Leaves the pair bound.
bool GlEmuAllocate(GlEmuPair* pair, std::string* why) {
  GLint oldTexture = 0;
  __real_glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &oldTexture);
  GLint oldUnpackBuffer = 0;
  __real_glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &oldUnpackBuffer);
  if (oldUnpackBuffer != 0) sOutputs.gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  sOutputs.gl.BindFramebuffer(GL_FRAMEBUFFER, pair->framebuffer);
  glBindTexture(GL_TEXTURE_2D_ARRAY, pair->color);
  GlEmuStore(pair);
  // Sampled pixel for pixel; one level, so complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  for (int eye = 0; eye < 2; ++eye)
    sOutputs.gl.FramebufferTextureLayer(GL_FRAMEBUFFER, kBothBuffers[eye], pair->color, 0, eye);
  glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(oldTexture));
  if (oldUnpackBuffer != 0)
    sOutputs.gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(oldUnpackBuffer));
  const GLenum status = sOutputs.gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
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

// The eye's whole image onto the window's rectangle x0, y0 to x1, y1 (y
// upward), mirrored as the eye's flip says.
void GlEmuBlitEye(const OutputFrame& f, int eye, int x0, int y0, int x1, int y1, GLenum filter) {
  // A blit whose source runs backwards mirrors.
  const int flip = f.flip[eye];
  const int w = f.eyeWidth, h = f.eyeHeight;
  const bool x = (flip & kFlipX) != 0, y = (flip & kFlipY) != 0;
  sOutputs.gl.BlitFramebuffer(x ? w : 0, y ? h : 0, x ? 0 : w, y ? 0 : h, x0, y0, x1, y1,
                              GL_COLOR_BUFFER_BIT, filter);
}

// One eye over the whole window, with the pair bound for reading and the
// window's back buffer for drawing: a plain copy where the sizes agree,
// mirrored as the eye's flip says. Unscaled, nearest and linear filtering
// agree, and only nearest lets the driver copy memory.
void GlEmuCopy(const OutputFrame& f, int eye) {
  __real_glReadBuffer(kBothBuffers[eye]);
  const bool unscaled = f.width == f.eyeWidth && f.height == f.eyeHeight;
  GlEmuBlitEye(f, eye, 0, 0, f.width, f.height, unscaled ? GL_NEAREST : GL_LINEAR);
}

// The outputs that show the eyes by whole-eye copies alone, whose pair
// keeps the window's rows (GlEmuPair::windowRows).
bool GlEmuShowsByCopies(const Output* output) { return output && output->wholeEyeCopies; }

// The pair bound for reading and the window's back buffer for drawing.
// Blits are clipped by the scissor box and, on some drivers, masked by the
// colour write mask; the frame's own drawing state must not cut the picture.
void GlEmuSetUpPresent(const GlEmuPair* pair) {
  sOutputs.gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pair->framebuffer);
  sOutputs.gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  __real_glDrawBuffer(GL_BACK);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

OutputsState& OutputsKept(void) { return sOutputs; }

const GlEmuProcs& OutputEmuGl(void) { return sOutputs.gl; }

bool OutputEmuSupported(std::string* why) {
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

GlEmuPair* OutputEmuCreatePair(int width, int height, const Output* output, std::string* why) {
  if (!GlEmuLoadProcs(why)) return nullptr;
  GlEmuPair* pair = new GlEmuPair{0, 0, width, height, false, nullptr};
  sOutputs.gl.GenFramebuffers(1, &pair->framebuffer);
  if (GlEmuShowsByCopies(output)) {
    sOutputs.gl.BindFramebuffer(GL_FRAMEBUFFER, pair->framebuffer);
    pair->windowRows = GlEmuStoreWindowRows();
  }
  glGenTextures(1, &pair->color);
  if (!GlEmuAllocate(pair, why)) {
    OutputEmuDestroyPair(pair);
    return nullptr;
  }
  // A new framebuffer object draws into attachment 0 only; a stereo context
  // starts with GL_BACK, which is both back buffers.
  sOutputs.gl.DrawBuffers(2, kBothBuffers);
  __real_glReadBuffer(GL_COLOR_ATTACHMENT0);
  return pair;
}

bool OutputEmuResizePair(GlEmuPair* pair, int width, int height, std::string* why) {
  if (pair->width == width && pair->height == height) return true;
  pair->width = width;
  pair->height = height;
  return GlEmuAllocate(pair, why);
}

void OutputEmuDestroyPair(GlEmuPair* pair) {
  if (!pair) return;
  if (GlEmuRouted() == pair) sOutputs.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  sOutputs.gl.DeleteFramebuffers(1, &pair->framebuffer);
  glDeleteTextures(1, &pair->color);
  OutputRelease(&pair->outputs);
  delete pair;
}

void OutputEmuActivate(GlEmuPair* pair) {
  if (pair) sOutputs.gl.BindFramebuffer(GL_FRAMEBUFFER, pair->framebuffer);
}

void OutputEmuPresent(GlEmuPair* pair, const Output* output, int frame, int width, int height,
                      int originX, int originY, const int flip[2], const OutputEyePlaces* places) {
  if (!output->present) return;
  // What a presentation changes of the frame's state. The read and draw
  // buffers are each framebuffer's own: the pair's read buffer (the
  // presenter picks an eye) and the window's draw buffer.
  GlStateGuard guard;
  guard.Framebuffers()
      .Enabled(GL_SCISSOR_TEST)
      .ColorMask()
      .ReadBufferOf(pair->framebuffer)
      .DrawBufferOf(0);
  GlEmuSetUpPresent(pair);
  output->present(OutputFrame{output,
                              frame,
                              pair->color,
                              &pair->outputs,
                              pair->width,
                              pair->height,
                              width,
                              height,
                              originX,
                              originY,
                              {OutputEyeFlip(flip, 0), OutputEyeFlip(flip, 1)},
                              {places->x[0], places->x[1]},
                              {places->y[0], places->y[1]}});
}

void OutputBlitEye(const OutputFrame& f, int eye, int x0, int y0, int x1, int y1) {
  GlEmuBlitEye(f, eye, x0, y0, x1, y1, GL_LINEAR);
}

void OutputPresentLeft(const OutputFrame& f) { GlEmuCopy(f, 0); }

void OutputPresentRight(const OutputFrame& f) { GlEmuCopy(f, 1); }

void OutputPresentFrameEye(const OutputFrame& f) { GlEmuCopy(f, f.frame); }

// Each eye's rectangle is drawn whole. What lies between two monitors
// that do not touch is shown by neither and is not drawn: clearing it
// costs llvmpipe more than the two copies together. The copies are pixel
// for pixel, where nearest and linear filtering agree; a driver copies
// memory for a blit only with nearest (Mesa), and the pair keeps the
// window's row order for this output (GlEmuPair::windowRows).
void OutputPresentDual(const OutputFrame& f) {
  for (int eye = 0; eye < 2; ++eye) {
    // y upward: the rectangle's bottom row from the window's bottom.
    const int x0 = f.placeX[eye], y0 = f.height - f.placeY[eye] - f.eyeHeight;
    __real_glReadBuffer(kBothBuffers[eye]);
    GlEmuBlitEye(f, eye, x0, y0, x0 + f.eyeWidth, y0 + f.eyeHeight, GL_NEAREST);
  }
}

extern "C" {

void __wrap_glDrawBuffer(GLenum mode) {
  mode = OutputSwapEyeName(mode);
  if (GlEmuRouted()) {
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
        sOutputs.gl.DrawBuffers(2, kBothBuffers);
        return;
      default:
        break;
    }
  }
  __real_glDrawBuffer(mode);
}

void __wrap_glReadBuffer(GLenum mode) {
  if (GlEmuRouted()) {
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
  if (GlEmuRouted()) {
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
        *data = OutputSwapEyeName(static_cast<GLenum>(GlEmuStereoName(*data)));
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
    *data = static_cast<GLint>(OutputSwapEyeName(static_cast<GLenum>(*data)));
}

void __wrap_glGetBooleanv(GLenum pname, GLboolean* data) {
  if (GlEmuRouted() && (pname == GL_STEREO || pname == GL_DOUBLEBUFFER)) {
    *data = GL_TRUE;
    return;
  }
  __real_glGetBooleanv(pname, data);
}

}  // extern "C"
