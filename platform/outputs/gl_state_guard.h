// The one way a pass of the stereo part over the frame's pixels (a
// presenter, the mirror of a real eye, ghost cancelling, the checks' reads)
// leaves the GL state as it found it: backup, set up, restore. The pass
// names each piece of state it is about to change on a guard, which reads
// it there; the pass then sets up and draws; the guard's end gives every
// piece back in the reverse order of the backup. State is read and set as
// GL holds it, past the emulated pair's translation of the stereo buffer
// names, so that what is given back is exactly what was there.
//
// The pieces that name framebuffers, the program or the active texture
// unit use the stereo part's entry points (gl_procs.h), loaded once a pair
// has been made or OutputEmuSupported has asked. Left out: pieces no pass
// changes, and anything that must outlive the pass (a pair's texture
// parameters, its objects).
#ifndef STEREOTEST_PLATFORM_OUTPUTS_GL_STATE_GUARD_H
#define STEREOTEST_PLATFORM_OUTPUTS_GL_STATE_GUARD_H

#include <GL/gl.h>

class GlStateGuard {
 public:
  GlStateGuard() = default;
  GlStateGuard(const GlStateGuard&) = delete;
  GlStateGuard& operator=(const GlStateGuard&) = delete;
  ~GlStateGuard();

  // The attribute groups, pushed on GL's server and client stacks.
  GlStateGuard& Attributes(GLbitfield groups);
  GlStateGuard& ClientAttributes(GLbitfield groups);
  // The read and the draw framebuffer bindings; the read one alone.
  GlStateGuard& Framebuffers();
  GlStateGuard& ReadFramebuffer();
  // The read buffer of framebuffer fb, or the draw buffer: each
  // framebuffer has its own, given back to that framebuffer whichever is
  // bound by then. ReadBuffer is that of the read framebuffer bound now.
  GlStateGuard& ReadBufferOf(GLuint fb);
  GlStateGuard& DrawBufferOf(GLuint fb);
  GlStateGuard& ReadBuffer();
  // Whether capability is enabled.
  GlStateGuard& Enabled(GLenum capability);
  GlStateGuard& ColorMask();
  GlStateGuard& ClearColor();
  GlStateGuard& Program();
  GlStateGuard& ActiveTexture();
  // The 2D texture bound on texture unit (GL_TEXTURE0 + n).
  GlStateGuard& Texture2DOn(GLenum unit);
  // The top of mode's matrix stack, pushed; the pass loads its own. The
  // texture matrix is that of texture unit (GL_TEXTURE0 + n).
  GlStateGuard& Matrix(GLenum mode, GLenum unit = GL_TEXTURE0);

 private:
  enum class Piece {
    kAttributes,
    kClientAttributes,
    kFramebuffers,
    kReadFramebuffer,
    kReadBuffer,
    kDrawBuffer,
    kEnabled,
    kColorMask,
    kClearColor,
    kProgram,
    kActiveTexture,
    kTexture2D,
    kMatrix,
  };
  struct Saved {
    Piece piece;
    GLenum name;  // the capability, unit or matrix mode; the framebuffer
    GLint values[4];
    GLfloat colour[4];
  };
  Saved& Push(Piece piece, GLenum name);
  void Restore(const Saved& saved);

  // More than any pass names.
  static const int kMostPieces = 16;
  Saved saved_[kMostPieces] = {};
  int count_ = 0;
};

#endif
