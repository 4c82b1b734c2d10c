// The OpenGL entry points of the stereo part's passes, which libGL does not
// export for linking (OpenGL 1.4 to 3.0): each listed once, as its type and
// its name without "gl", for the table and for its loading through the
// context layer. Only the stereo part includes it.
#ifndef STEREOTEST_PLATFORM_STEREO_GL_PROCS_H
#define STEREOTEST_PLATFORM_STEREO_GL_PROCS_H

#include <GL/gl.h>
#include <GL/glext.h>

#define GL_EMU_PROCS(X)                                        \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)           \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                 \
  X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, FramebufferTextureLayer) \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)       \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)   \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                 \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                         \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
  X(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2f)              \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
  X(PFNGLCREATESHADERPROC, CreateShader)                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
  X(PFNGLDELETESHADERPROC, DeleteShader)                       \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                             \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                             \
  X(PFNGLUNIFORM3FPROC, Uniform3f)

struct GlEmuProcs {
#define GL_EMU_FIELD(type, name) type name;
  GL_EMU_PROCS(GL_EMU_FIELD)
#undef GL_EMU_FIELD
};

// The table, loaded once a pair has been made or the context checked for
// one (gl_stereo_emulation.cpp); every pass runs only while a pair exists.
const GlEmuProcs& OutputEmuGl(void);

#endif
