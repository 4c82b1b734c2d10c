// The outputs composed per pixel by a fragment program: interleaved rows,
// column-interleaved, checkerboard, the plain anaglyph and Dubois'
// anaglyphs, whose negative coefficients neither the pixel path nor
// blending can apply (Mesa's llvmpipe has no colour matrix). The pair's two
// colour buffers are textures: one quad over the window samples both where
// they were drawn and picks or mixes the two at each pixel, with no copy.
// Frame packing is handed on to its own presenter; frame-sequential is
// presented a frame at a time as left and right.
//
// One back-up, set-up, restore shape, as the presenter's own: attributes by
// the push and pop (the textures bound on both units among them), the
// current program and the active texture unit.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "internal.h"
#include "stereo/gl_procs.h"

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

enum { kColumns, kChecker, kMatrix, kRows, kPrograms };

// The plain anaglyph as a matrix: red from the left eye, green and blue
// from the right; weights of 0 and 1 keep each 8-bit value as it was.
const GlDuboisMatrices kGlPlainAnaglyph = {kGlEmuAnaglyph,
                                           {{65536, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                           {{0, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}};

const char kVertexShader[] =
    "#version 120\n"
    "void main() { gl_Position = gl_Vertex; }\n";

// uSize is the size the eyes are spread over: window pixel (x, y) shows
// each eye's pixel at (x, y) / uSize. uTopRow is the window's top row, and
// uOrigin the window's top-left pixel on its monitor, from whose top-left
// the rows, columns and cells count their parity.
const char kFragmentShader[] =
    "uniform sampler2D uLeft;\n"
    "uniform sampler2D uRight;\n"
    "uniform vec2 uSize;\n"
    "uniform float uTopRow;\n"
    "uniform vec2 uOrigin;\n"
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
    "  float n = uOrigin.x + pixel.x;\n"
    "#elif LAYOUT == 3\n"
    "  float n = uOrigin.y + uTopRow - pixel.y;\n"
    "#else\n"
    "  float n = uOrigin.x + pixel.x + uOrigin.y + uTopRow - pixel.y;\n"
    "#endif\n"
    "  gl_FragColor = mod(n, 2.0) < 0.5 ? vec4(texture2D(uLeft, at).rgb, 1.0)\n"
    "                                   : vec4(texture2D(uRight, at).rgb, 1.0);\n"
    "#endif\n"
    "}\n";

GLuint GlFragShader(GLenum kind, const char* prefix, const char* source) {
  const GLuint shader = GlEmuGl().CreateShader(kind);
  const char* parts[2] = {prefix, source};
  GlEmuGl().ShaderSource(shader, 2, parts, nullptr);
  GlEmuGl().CompileShader(shader);
  GLint ok = GL_FALSE;
  GlEmuGl().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GlEmuGl().DeleteShader(shader);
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
    program = GlEmuGl().CreateProgram();
    GlEmuGl().AttachShader(program, vertex);
    GlEmuGl().AttachShader(program, fragment);
    GlEmuGl().LinkProgram(program);
    GLint ok = GL_FALSE;
    GlEmuGl().GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      GlEmuGl().DeleteProgram(program);
      program = 0;
    }
  }
  // Attached shaders live on with the program.
  if (vertex) GlEmuGl().DeleteShader(vertex);
  if (fragment) GlEmuGl().DeleteShader(fragment);
  return program;
}

}  // namespace

struct GlOutputObjects {
  GLuint programs[kPrograms] = {};
  bool failed[kPrograms] = {};
};

namespace {

// The window's top-left pixel on its monitor (GlOutputSetScreenOrigin).
int sOriginX = 0, sOriginY = 0;

// What the per-pixel composition changes that the attribute stack does not
// give back.
struct GlFragBackup {
  GLint activeTexture = GL_TEXTURE0;
  GLint program = 0;
};

GlFragBackup GlFragBackupState() {
  GlFragBackup backup;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &backup.activeTexture);
  glGetIntegerv(GL_CURRENT_PROGRAM, &backup.program);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  return backup;
}

// The eyes on units 0 and 1, nothing that changes a colour or cuts the
// quad, and the program with its uniforms.
void GlFragSetUp(const GLuint eyes[2], GLuint p, const GlDuboisMatrices* matrices,
                 float spreadWidth, float spreadHeight, int width, int height) {
  const GlEmuProcs& gl = GlEmuGl();
  for (int eye = 0; eye < 2; ++eye) {
    gl.ActiveTexture(GL_TEXTURE0 + eye);
    glBindTexture(GL_TEXTURE_2D, eyes[eye]);
  }
  GlDisableColourChanges();
  for (GLenum cap : {GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH}) glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, width, height);
  gl.UseProgram(p);
  gl.Uniform1i(gl.GetUniformLocation(p, "uLeft"), 0);
  gl.Uniform1i(gl.GetUniformLocation(p, "uRight"), 1);
  gl.Uniform2f(gl.GetUniformLocation(p, "uSize"), spreadWidth, spreadHeight);
  gl.Uniform1f(gl.GetUniformLocation(p, "uTopRow"), static_cast<float>(height - 1));
  gl.Uniform2f(gl.GetUniformLocation(p, "uOrigin"), static_cast<float>(sOriginX),
               static_cast<float>(sOriginY));
  if (matrices) {
    float l[9], r[9];
    for (int i = 0; i < 9; ++i) {
      l[i] = matrices->left[i / 3][i % 3] / 65536.0f;
      r[i] = matrices->right[i / 3][i % 3] / 65536.0f;
    }
    // Written row by row, hence transposed into GLSL's columns.
    gl.UniformMatrix3fv(gl.GetUniformLocation(p, "uL"), 1, GL_TRUE, l);
    gl.UniformMatrix3fv(gl.GetUniformLocation(p, "uR"), 1, GL_TRUE, r);
  }
}

// In the reverse order of the back-up and the set-up.
void GlFragRestore(const GlFragBackup& backup) {
  GlEmuGl().UseProgram(static_cast<GLuint>(backup.program));
  glPopAttrib();
  GlEmuGl().ActiveTexture(static_cast<GLenum>(backup.activeTexture));
}

void GlFragPresent(GlEmuMode mode, GlOutputObjects* o, const GLuint eyes[2], int eyeWidth,
                   int eyeHeight, int width, int height) {
  const GlDuboisMatrices* matrices = mode == kGlEmuAnaglyph ? &kGlPlainAnaglyph : GlDuboisFor(mode);
  const int layout = matrices                          ? kMatrix
                     : mode == kGlEmuInterleaved       ? kRows
                     : mode == kGlEmuColumnInterleaved ? kColumns
                                                       : kChecker;
  // Interleaved rows and the plain anaglyph spread each eye over the whole
  // window; the others keep the eye's pixels where they are.
  const bool spread = mode == kGlEmuInterleaved || mode == kGlEmuAnaglyph;
  if (o->failed[layout]) return;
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
  const GlFragBackup backup = GlFragBackupState();
  GlFragSetUp(eyes, o->programs[layout], matrices, static_cast<float>(spread ? width : eyeWidth),
              static_cast<float>(spread ? height : eyeHeight), width, height);
  glRecti(-1, -1, 1, 1);
  GlFragRestore(backup);
}

}  // namespace

void GlOutputPresent(GlEmuMode mode, GlOutputObjects** objects, const GLuint eyes[2], int eyeWidth,
                     int eyeHeight, int width, int height) {
  switch (mode) {
    case kGlEmuFramePacking:
      GlPackedPresent(eyeWidth, eyeHeight, width, height);
      return;
    case kGlEmuInterleaved:
    case kGlEmuAnaglyph:
    case kGlEmuColumnInterleaved:
    case kGlEmuCheckerboard:
    case kGlEmuAnaglyphDubois:
    case kGlEmuAnaglyphGreenMagenta:
    case kGlEmuAnaglyphAmberBlue:
      if (!*objects) *objects = new GlOutputObjects;
      GlFragPresent(mode, *objects, eyes, eyeWidth, eyeHeight, width, height);
      return;
    default:
      return;  // frame-sequential presents each frame as left or right
  }
}

void GlOutputSetScreenOrigin(int x, int y) {
  sOriginX = x;
  sOriginY = y;
}

void GlOutputRelease(GlOutputObjects** objects) {
  GlOutputObjects* o = *objects;
  if (!o) return;
  for (GLuint program : o->programs)
    if (program != 0) GlEmuGl().DeleteProgram(program);
  delete o;
  *objects = nullptr;
}
