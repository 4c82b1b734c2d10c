// The outputs composed per pixel by a fragment program: column-interleaved,
// checkerboard and Dubois' anaglyphs, whose negative coefficients neither
// the pixel path nor blending can apply (Mesa's llvmpipe has no colour
// matrix). Each eye is copied into a texture of its own, and one quad over
// the window picks or mixes the two at each pixel. Frame packing is handed
// on to its own presenter; frame-sequential is presented a frame at a time
// as left and right.
//
// All state changed is given back: attributes by the pop, the current
// program, the active texture unit and the textures bound on both units.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "stereo/gl_stereo_outputs.h"

extern "C" void __real_glReadBuffer(GLenum mode);

const GlDuboisMatrices kGlDubois[] = {
    {kGlEmuAnaglyphDubois,
     {{29884, 32768, 11534}, {-2621, -2490, -1049}, {-983, -1376, -328}},
     {{-2818, -5767, -131}, {24773, 48103, -1180}, {-4719, -7406, 80347}}},
    {kGlEmuAnaglyphGreenMagenta,
     {{-4063, -10354, -2556}, {18612, 43778, 9372}, {-983, -1769, 1376}},
     {{34669, 46203, 1573}, {-1049, -983, -4260}, {590, 4915, 61407}}},
    {kGlEmuAnaglyphAmberBlue,
     {{69599, -13435, 19595}, {-1704, 59507, 4456}, {-2490, -11338, 1442}},
     {{-1048, -8061, -1114}, {393, 4063, -1114}, {6160, 12124, 59703}}},
};

const GlDuboisMatrices* GlDuboisFor(GlEmuMode mode) {
  for (const GlDuboisMatrices& m : kGlDubois)
    if (m.mode == mode) return &m;
  return nullptr;
}

namespace {

enum { kColumns, kChecker, kMatrix, kPrograms };

struct GlFragProcs {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLUNIFORM2FPROC Uniform2f;
  PFNGLUNIFORM1FPROC Uniform1f;
  PFNGLUNIFORMMATRIX3FVPROC UniformMatrix3fv;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
};

GlFragProcs sFrag = {};
int sFragLoaded = 0;  // 1 loaded, -1 not to be had

template <typename Proc>
void GlFragLoad(Proc* proc, const char* name, bool* ok) {
  *proc = reinterpret_cast<Proc>(SDL_GL_GetProcAddress(name));
  *ok = *ok && *proc != nullptr;
}

bool GlFragLoadProcs() {
  if (sFragLoaded != 0) return sFragLoaded > 0;
  bool ok = true;
  GlFragLoad(&sFrag.CreateShader, "glCreateShader", &ok);
  GlFragLoad(&sFrag.ShaderSource, "glShaderSource", &ok);
  GlFragLoad(&sFrag.CompileShader, "glCompileShader", &ok);
  GlFragLoad(&sFrag.GetShaderiv, "glGetShaderiv", &ok);
  GlFragLoad(&sFrag.DeleteShader, "glDeleteShader", &ok);
  GlFragLoad(&sFrag.CreateProgram, "glCreateProgram", &ok);
  GlFragLoad(&sFrag.AttachShader, "glAttachShader", &ok);
  GlFragLoad(&sFrag.LinkProgram, "glLinkProgram", &ok);
  GlFragLoad(&sFrag.GetProgramiv, "glGetProgramiv", &ok);
  GlFragLoad(&sFrag.DeleteProgram, "glDeleteProgram", &ok);
  GlFragLoad(&sFrag.UseProgram, "glUseProgram", &ok);
  GlFragLoad(&sFrag.GetUniformLocation, "glGetUniformLocation", &ok);
  GlFragLoad(&sFrag.Uniform1i, "glUniform1i", &ok);
  GlFragLoad(&sFrag.Uniform2f, "glUniform2f", &ok);
  GlFragLoad(&sFrag.Uniform1f, "glUniform1f", &ok);
  GlFragLoad(&sFrag.UniformMatrix3fv, "glUniformMatrix3fv", &ok);
  GlFragLoad(&sFrag.ActiveTexture, "glActiveTexture", &ok);
  sFragLoaded = ok ? 1 : -1;
  return ok;
}

const char kVertexShader[] =
    "#version 120\n"
    "void main() { gl_Position = gl_Vertex; }\n";

// uSize is the eyes' size; window pixel (x, y) shows each eye's pixel at
// the same place. uTopRow is the window's top row, from which the
// checkerboard counts its rows.
const char kFragmentShader[] =
    "uniform sampler2D uLeft;\n"
    "uniform sampler2D uRight;\n"
    "uniform vec2 uSize;\n"
    "uniform float uTopRow;\n"
    "uniform mat3 uL;\n"
    "uniform mat3 uR;\n"
    "void main() {\n"
    "  vec2 at = gl_FragCoord.xy / uSize;\n"
    "  vec2 pixel = floor(gl_FragCoord.xy);\n"
    "#if LAYOUT == 2\n"
    "  vec3 l = texture2D(uLeft, at).rgb;\n"
    "  vec3 r = texture2D(uRight, at).rgb;\n"
    "  gl_FragColor = vec4(clamp(uL * l + uR * r, 0.0, 1.0), 1.0);\n"
    "#else\n"
    "#if LAYOUT == 0\n"
    "  float n = pixel.x;\n"
    "#else\n"
    "  float n = pixel.x + uTopRow - pixel.y;\n"
    "#endif\n"
    "  gl_FragColor = mod(n, 2.0) < 0.5 ? vec4(texture2D(uLeft, at).rgb, 1.0)\n"
    "                                   : vec4(texture2D(uRight, at).rgb, 1.0);\n"
    "#endif\n"
    "}\n";

GLuint GlFragShader(GLenum kind, const char* prefix, const char* source) {
  const GLuint shader = sFrag.CreateShader(kind);
  const char* parts[2] = {prefix, source};
  sFrag.ShaderSource(shader, 2, parts, nullptr);
  sFrag.CompileShader(shader);
  GLint ok = GL_FALSE;
  sFrag.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    sFrag.DeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint GlFragProgram(int layout) {
  const std::string prefix = "#version 120\n#define LAYOUT " + std::to_string(layout) + "\n";
  const GLuint vertex = GlFragShader(GL_VERTEX_SHADER, "", kVertexShader);
  const GLuint fragment = GlFragShader(GL_FRAGMENT_SHADER, prefix.c_str(), kFragmentShader);
  GLuint program = 0;
  if (vertex && fragment) {
    program = sFrag.CreateProgram();
    sFrag.AttachShader(program, vertex);
    sFrag.AttachShader(program, fragment);
    sFrag.LinkProgram(program);
    GLint ok = GL_FALSE;
    sFrag.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      sFrag.DeleteProgram(program);
      program = 0;
    }
  }
  // Attached shaders live on with the program.
  if (vertex) sFrag.DeleteShader(vertex);
  if (fragment) sFrag.DeleteShader(fragment);
  return program;
}

}  // namespace

struct GlOutputObjects {
  GLuint textures[2] = {0, 0};
  int width = 0, height = 0;  // of the textures
  GLuint programs[kPrograms] = {0, 0, 0};
  bool failed[kPrograms] = {false, false, false};
};

namespace {

// Copies each eye of the pair, bound for reading, into its texture.
void GlFragCopyEyes(GlOutputObjects* o, int eyeWidth, int eyeHeight) {
  if (o->textures[0] == 0) glGenTextures(2, o->textures);
  const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  for (int eye = 0; eye < 2; ++eye) {
    sFrag.ActiveTexture(GL_TEXTURE0 + eye);
    glBindTexture(GL_TEXTURE_2D, o->textures[eye]);
    if (o->width != eyeWidth || o->height != eyeHeight) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, eyeWidth, eyeHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    __real_glReadBuffer(attachments[eye]);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, eyeWidth, eyeHeight);
  }
  o->width = eyeWidth;
  o->height = eyeHeight;
}

void GlFragPresent(GlEmuMode mode, GlOutputObjects* o, int eyeWidth, int eyeHeight, int width,
                   int height) {
  const GlDuboisMatrices* matrices = GlDuboisFor(mode);
  const int layout = matrices ? kMatrix : mode == kGlEmuColumnInterleaved ? kColumns : kChecker;
  if (!GlFragLoadProcs() || o->failed[layout]) return;
  if (o->programs[layout] == 0) {
    o->programs[layout] = GlFragProgram(layout);
    if (o->programs[layout] == 0) {
      o->failed[layout] = true;
      AglRaiseError(AGL_BAD_CONTEXT,
                    "OpenGL could not build the fragment program that composes "
                    "the emulated stereo output");
      return;
    }
  }
  GLint activeTexture = GL_TEXTURE0, program = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
    glPixelTransferf(scale, 1.0f);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
    glPixelTransferf(bias, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  GlFragCopyEyes(o, eyeWidth, eyeHeight);

  for (GLenum cap :
       {GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_DITHER,
        GL_CULL_FACE, GL_POLYGON_STIPPLE, GL_SCISSOR_TEST, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
        GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5, GL_POLYGON_SMOOTH})
    glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, width, height);
  const GLuint p = o->programs[layout];
  sFrag.UseProgram(p);
  sFrag.Uniform1i(sFrag.GetUniformLocation(p, "uLeft"), 0);
  sFrag.Uniform1i(sFrag.GetUniformLocation(p, "uRight"), 1);
  sFrag.Uniform2f(sFrag.GetUniformLocation(p, "uSize"), static_cast<float>(eyeWidth),
                  static_cast<float>(eyeHeight));
  sFrag.Uniform1f(sFrag.GetUniformLocation(p, "uTopRow"), static_cast<float>(height - 1));
  if (matrices) {
    float l[9], r[9];
    for (int i = 0; i < 9; ++i) {
      l[i] = matrices->left[i / 3][i % 3] / 65536.0f;
      r[i] = matrices->right[i / 3][i % 3] / 65536.0f;
    }
    // Written row by row, hence transposed into GLSL's columns.
    sFrag.UniformMatrix3fv(sFrag.GetUniformLocation(p, "uL"), 1, GL_TRUE, l);
    sFrag.UniformMatrix3fv(sFrag.GetUniformLocation(p, "uR"), 1, GL_TRUE, r);
  }
  glRecti(-1, -1, 1, 1);

  sFrag.UseProgram(static_cast<GLuint>(program));
  glPopAttrib();
  sFrag.ActiveTexture(static_cast<GLenum>(activeTexture));
}

}  // namespace

void GlOutputPresent(GlEmuMode mode, GlOutputObjects** objects, int eyeWidth, int eyeHeight,
                     int width, int height) {
  switch (mode) {
    case kGlEmuFramePacking:
      GlPackedPresent(eyeWidth, eyeHeight, width, height);
      return;
    case kGlEmuColumnInterleaved:
    case kGlEmuCheckerboard:
    case kGlEmuAnaglyphDubois:
    case kGlEmuAnaglyphGreenMagenta:
    case kGlEmuAnaglyphAmberBlue:
      if (!*objects) *objects = new GlOutputObjects;
      GlFragPresent(mode, *objects, eyeWidth, eyeHeight, width, height);
      return;
    default:
      return;  // frame-sequential presents each frame as left or right
  }
}

void GlOutputRelease(GlOutputObjects** objects) {
  GlOutputObjects* o = *objects;
  if (!o) return;
  if (o->textures[0] != 0) glDeleteTextures(2, o->textures);
  for (GLuint program : o->programs)
    if (program != 0) sFrag.DeleteProgram(program);
  delete o;
  *objects = nullptr;
}
