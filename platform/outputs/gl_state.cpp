// GL state that the stereo part's own passes over the frame's pixels set
// alike (the quad of the emulated presentation and the self-check's
// reads), and the guard each of them backs up and restores it with.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"

extern "C" {
// GNU ld's --wrap gives the __real_ name to the wrapped function itself, so these calls go
// straight to GL's own state and pass by a wrapper of the same call.
void __real_glGetIntegerv(GLenum pname, GLint* data);
void __real_glGetBooleanv(GLenum pname, GLboolean* data);
void __real_glReadBuffer(GLenum mode);
void __real_glDrawBuffer(GLenum mode);
}

// Saves nothing: the caller holds the attribute groups these belong to. The texture targets and
// GL_TEXTURE_GEN_S and _T are enabled per texture unit, so they are switched off on the active
// unit alone, and the unit the pass draws with has to be selected first, as GlFragSetUp does.
void OutputDisableColourChanges(void) {
  // Fragment operations and texturing change a copied colour; lighting,
  // culling, texture coordinate generation and clipping would keep a drawn
  // quad from covering its rectangle.
  for (GLenum cap :
       {GL_ALPHA_TEST,    GL_BLEND,       GL_COLOR_LOGIC_OP,   GL_DEPTH_TEST,   GL_STENCIL_TEST,
        GL_FOG,           GL_DITHER,      GL_LIGHTING,         GL_CULL_FACE,    GL_TEXTURE_1D,
        GL_TEXTURE_2D,    GL_TEXTURE_3D,  GL_TEXTURE_CUBE_MAP, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S,
        GL_TEXTURE_GEN_T, GL_CLIP_PLANE0, GL_CLIP_PLANE1,      GL_CLIP_PLANE2,  GL_CLIP_PLANE3,
        GL_CLIP_PLANE4,   GL_CLIP_PLANE5})
    glDisable(cap);
}

// Each channel passes through as value * scale + bias, so scale 1, bias 0 and no colour map leave
// it as stored; a program's red scale of 0.5 would otherwise turn a read 200 into about 100.
void OutputResetPixelTransfer(void) {
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
    glPixelTransferf(scale, 1.0f);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
    glPixelTransferf(bias, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
}

// Rows are packed tightly from the first byte of the caller's memory: five RGB pixels of one byte
// a channel take 15 bytes, where GL's default alignment of 4 would pad them to 16. The pack
// settings are client state and the transfer settings server state, so a caller giving both back
// needs ClientAttributes as well as Attributes.
void OutputResetPixelRead(void) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  OutputResetPixelTransfer();
}

// ---- GlStateGuard ----------------------------------------------------------

GlStateGuard::Saved& GlStateGuard::Push(Piece piece, GLenum name) {
  // A pass names a fixed set of pieces; more than there is room for is a
  // fault of the code, not of the run.
  if (count_ == kMostPieces) std::abort();
  // The entry counts as saved from here on, with zeros in it; the calling method fills in what
  // Restore will read.
  Saved& saved = saved_[count_++];
  saved = Saved{piece, name, {0, 0, 0, 0}, {0, 0, 0, 0}};
  return saved;
}

// Last saved, first restored: the pushes on GL's stacks have to be popped in reverse, and where a
// piece was saved twice, the earlier value is set last and stays.
GlStateGuard::~GlStateGuard() {
  while (count_ > 0) Restore(saved_[--count_]);
}

GlStateGuard& GlStateGuard::Attributes(GLbitfield groups) {
  Push(Piece::kAttributes, groups);
  glPushAttrib(groups);
  return *this;
}

GlStateGuard& GlStateGuard::ClientAttributes(GLbitfield groups) {
  Push(Piece::kClientAttributes, groups);
  glPushClientAttrib(groups);
  return *this;
}

// The read and draw bindings are kept apart, since a pass that blits binds a different framebuffer
// to each.
GlStateGuard& GlStateGuard::Framebuffers() {
  Saved& saved = Push(Piece::kFramebuffers, 0);
  __real_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.values[0]);
  __real_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.values[1]);
  return *this;
}

GlStateGuard& GlStateGuard::ReadFramebuffer() {
  Saved& saved = Push(Piece::kReadFramebuffer, 0);
  __real_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.values[0]);
  return *this;
}

namespace {

// Runs body with fb bound to target, the binding given back after.
template <typename Body>
void GlOnFramebuffer(GLenum target, GLuint fb, Body body) {
  // The read and draw buffer choices belong to the framebuffer object, so GL answers for the one
  // bound. Only the target given is touched, and when fb is bound there already, no binding
  // changes at all.
  GLint bound = 0;
  __real_glGetIntegerv(
      target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
      &bound);
  const bool other = static_cast<GLuint>(bound) != fb;
  if (other) OutputEmuGl().BindFramebuffer(target, fb);
  body();
  if (other) OutputEmuGl().BindFramebuffer(target, static_cast<GLuint>(bound));
}

}  // namespace

// fb is kept as the piece's name, so that the restore reaches this framebuffer whatever is bound
// by then.
GlStateGuard& GlStateGuard::ReadBufferOf(GLuint fb) {
  Saved& saved = Push(Piece::kReadBuffer, fb);
  GlOnFramebuffer(GL_READ_FRAMEBUFFER, fb,
                  [&] { __real_glGetIntegerv(GL_READ_BUFFER, &saved.values[0]); });
  return *this;
}

GlStateGuard& GlStateGuard::DrawBufferOf(GLuint fb) {
  Saved& saved = Push(Piece::kDrawBuffer, fb);
  GlOnFramebuffer(GL_DRAW_FRAMEBUFFER, fb,
                  [&] { __real_glGetIntegerv(GL_DRAW_BUFFER, &saved.values[0]); });
  return *this;
}

// Saves the same piece as ReadBufferOf, for the framebuffer bound for reading now; a later change
// of binding does not send the restore to another one.
GlStateGuard& GlStateGuard::ReadBuffer() {
  GLint fb = 0;
  __real_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &fb);
  Saved& saved = Push(Piece::kReadBuffer, static_cast<GLenum>(fb));
  __real_glGetIntegerv(GL_READ_BUFFER, &saved.values[0]);
  return *this;
}

// For a capability kept per texture unit, both the question here and the restore apply to the unit
// active at that moment.
GlStateGuard& GlStateGuard::Enabled(GLenum capability) {
  Push(Piece::kEnabled, capability).values[0] = glIsEnabled(capability);
  return *this;
}

GlStateGuard& GlStateGuard::ColorMask() {
  Saved& saved = Push(Piece::kColorMask, 0);
  // Asked for as GLboolean, the type glColorMask takes back, then widened into the integers the
  // other pieces share.
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  __real_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int k = 0; k < 4; ++k) saved.values[k] = mask[k];
  return *this;
}

// Kept as floats in a field of its own, since the integer values could not hold a component such
// as 0.5.
GlStateGuard& GlStateGuard::ClearColor() {
  glGetFloatv(GL_COLOR_CLEAR_VALUE, Push(Piece::kClearColor, 0).colour);
  return *this;
}

GlStateGuard& GlStateGuard::Program() {
  __real_glGetIntegerv(GL_CURRENT_PROGRAM, &Push(Piece::kProgram, 0).values[0]);
  return *this;
}

GlStateGuard& GlStateGuard::ActiveTexture() {
  __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &Push(Piece::kActiveTexture, 0).values[0]);
  return *this;
}

// A texture binding belongs to its unit, so unit is made active just for the question. unit is the
// enum, GL_TEXTURE0 + n, not the bare number.
GlStateGuard& GlStateGuard::Texture2DOn(GLenum unit) {
  Saved& saved = Push(Piece::kTexture2D, unit);
  GLint active = GL_TEXTURE0;
  __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  OutputEmuGl().ActiveTexture(unit);
  __real_glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved.values[0]);
  OutputEmuGl().ActiveTexture(static_cast<GLenum>(active));
  return *this;
}

namespace {

// Runs body with mode's matrix stack current (for the texture matrix, that
// of unit), the matrix mode and the active unit given back after.
template <typename Body>
void GlOnMatrix(GLenum mode, GLenum unit, Body body) {
  // Each texture unit has a texture matrix stack of its own, while the other modes ignore the
  // active unit; hence unit counts only for GL_TEXTURE.
  GLint current = GL_MODELVIEW, active = GL_TEXTURE0;
  __real_glGetIntegerv(GL_MATRIX_MODE, &current);
  const bool texture = mode == GL_TEXTURE;
  if (texture) {
    __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    OutputEmuGl().ActiveTexture(unit);
  }
  glMatrixMode(mode);
  body();
  glMatrixMode(static_cast<GLenum>(current));
  if (texture) OutputEmuGl().ActiveTexture(static_cast<GLenum>(active));
}

}  // namespace

// The matrix itself stays on GL's stack, where the push leaves a copy on top for the pass to
// overwrite. The name holds the mode, so the unit goes into values[0]. The pass must balance its
// own pushes and pops on that stack, or the restore pops the wrong matrix.
GlStateGuard& GlStateGuard::Matrix(GLenum mode, GLenum unit) {
  Push(Piece::kMatrix, mode).values[0] = static_cast<GLint>(unit);
  GlOnMatrix(mode, unit, [] { glPushMatrix(); });
  return *this;
}

// Undoes one piece, reading the fields as the method that saved it filled them. The destructor has
// already taken the entry off the count, so each is restored once.
void GlStateGuard::Restore(const Saved& saved) {
  const GLint* v = saved.values;
  switch (saved.piece) {
    case Piece::kAttributes: {
      glPopAttrib();
      break;
    }
    case Piece::kClientAttributes: {
      glPopClientAttrib();
      break;
    }
    case Piece::kFramebuffers: {
      // Bound target by target, because GL_FRAMEBUFFER would set both bindings to the same object.
      OutputEmuGl().BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(v[0]));
      OutputEmuGl().BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(v[1]));
      break;
    }
    case Piece::kReadFramebuffer: {
      OutputEmuGl().BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(v[0]));
      break;
    }
    case Piece::kReadBuffer: {
      GlOnFramebuffer(GL_READ_FRAMEBUFFER, saved.name,
                      [&] { __real_glReadBuffer(static_cast<GLenum>(v[0])); });
      break;
    }
    case Piece::kDrawBuffer: {
      GlOnFramebuffer(GL_DRAW_FRAMEBUFFER, saved.name,
                      [&] { __real_glDrawBuffer(static_cast<GLenum>(v[0])); });
      break;
    }
    case Piece::kEnabled: {
      if (v[0])
        glEnable(saved.name);
      else
        glDisable(saved.name);
      break;
    }
    case Piece::kColorMask: {
      glColorMask(static_cast<GLboolean>(v[0]), static_cast<GLboolean>(v[1]),
                  static_cast<GLboolean>(v[2]), static_cast<GLboolean>(v[3]));
      break;
    }
    case Piece::kClearColor: {
      glClearColor(saved.colour[0], saved.colour[1], saved.colour[2], saved.colour[3]);
      break;
    }
    case Piece::kProgram: {
      OutputEmuGl().UseProgram(static_cast<GLuint>(v[0]));
      break;
    }
    case Piece::kActiveTexture: {
      OutputEmuGl().ActiveTexture(static_cast<GLenum>(v[0]));
      break;
    }
    case Piece::kTexture2D: {
      // The unit active now is asked for again, so this piece changes the binding alone; putting
      // the active unit back is left to ActiveTexture's piece.
      GLint active = GL_TEXTURE0;
      __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
      OutputEmuGl().ActiveTexture(saved.name);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(v[0]));
      OutputEmuGl().ActiveTexture(static_cast<GLenum>(active));
      break;
    }
    case Piece::kMatrix: {
      // Selects the mode and unit that were pushed, so the pop meets its own push even if the pass
      // left another matrix mode current.
      GlOnMatrix(saved.name, static_cast<GLenum>(v[0]), [] { glPopMatrix(); });
      break;
    }
  }
}
