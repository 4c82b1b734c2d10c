// The outputs composed per pixel by a fragment program: side-by-side and
// top-bottom, interleaved rows, column-interleaved, checkerboard, the plain
// anaglyph and Dubois' anaglyphs, whose negative coefficients neither the
// pixel path nor blending can apply (Mesa's llvmpipe has no colour matrix).
// The pair's two colour buffers are the layers of one array texture: one
// quad over the window samples it where the eyes were drawn and picks or
// mixes the two at each pixel, with no copy.
// Each output's row in the output table names its presenter here, and the
// anaglyphs' rows hold their weights.
//
// One back-up, set-up, restore shape, as the presenter's own: attributes by
// the push and pop (the texture bound on unit 0 among them), the current
// program and the active texture unit.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"

namespace {

// What picks each pixel's eye or colour; the program is built with LAYOUT
// set to one of these, each defined by its name (LAYOUT_HALVES, ...).
enum GlFragLayout { kColumns, kChecker, kMatrix, kRows, kHalves };
const char* const kLayoutNames[] = {"COLUMNS", "CHECKER", "MATRIX", "ROWS", "HALVES"};

// The halves take each eye's texture coordinates from the quad's corners,
// interpolated as a scaling blit interpolates them.
const char kVertexShader[] =
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "#if LAYOUT == LAYOUT_HALVES\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "#endif\n"
    "}\n";

// uSize is the size the eyes are spread over: window pixel (x, y) shows
// each eye's pixel at (x, y) / uSize. uTopRow is the window's top row, and
// uOrigin the window's top-left pixel on its monitor, from whose top-left
// the rows, columns and cells count their parity. The halves show each eye
// where its coordinates fall within it, filtered linearly. MATRIX_L and
// MATRIX_R are the anaglyph's weights, written into the program as
// constants: as eighteen uniforms they made the presentation about a third
// slower on llvmpipe. FLIP_L and FLIP_R mirror an eye where it is sampled:
// 1 in a coordinate runs it backwards across that eye's image, 0 keeps it.
const char kFragmentShader[] =
    "uniform sampler2DArray uEyes;\n"
    "uniform vec2 uSize;\n"
    "uniform float uTopRow;\n"
    "uniform vec2 uOrigin;\n"
    "void main() {\n"
    "  vec2 at = gl_FragCoord.xy / uSize;\n"
    "  vec2 pixel = floor(gl_FragCoord.xy);\n"
    "#if LAYOUT == LAYOUT_HALVES\n"
    "  vec2 l = gl_TexCoord[0].st;\n"
    "  bool inLeft = all(greaterThanEqual(l, vec2(0.0))) && all(lessThan(l, vec2(1.0)));\n"
    "  vec3 c = inLeft ? vec3(abs(FLIP_L - l), 0.0) : vec3(abs(FLIP_R - gl_TexCoord[1].st), 1.0);\n"
    "  gl_FragColor = vec4(texture2DArray(uEyes, c).rgb, 1.0);\n"
    "#elif LAYOUT == LAYOUT_MATRIX\n"
    "  vec3 l = texture2DArray(uEyes, vec3(abs(FLIP_L - at), 0.0)).rgb;\n"
    "  vec3 r = texture2DArray(uEyes, vec3(abs(FLIP_R - at), 1.0)).rgb;\n"
    "  gl_FragColor = vec4(clamp(MATRIX_L * l + MATRIX_R * r, 0.0, 1.0), 1.0);\n"
    "#else\n"
    "#if LAYOUT == LAYOUT_COLUMNS\n"
    "  float n = uOrigin.x + pixel.x;\n"
    "#elif LAYOUT == LAYOUT_ROWS\n"
    "  float n = uOrigin.y + uTopRow - pixel.y;\n"
    "#else\n"
    "  float n = uOrigin.x + pixel.x + uOrigin.y + uTopRow - pixel.y;\n"
    "#endif\n"
    "  float eye = mod(n, 2.0) < 0.5 ? 0.0 : 1.0;\n"
    "  vec2 flip = eye < 0.5 ? FLIP_L : FLIP_R;\n"
    "  gl_FragColor = vec4(texture2DArray(uEyes, vec3(abs(flip - at), eye)).rgb, 1.0);\n"
    "#endif\n"
    "}\n";

GLuint GlFragShader(GLenum kind, const char* prefix, const char* source) {
  const GLuint shader = OutputEmuGl().CreateShader(kind);
  const char* parts[2] = {prefix, source};
  OutputEmuGl().ShaderSource(shader, 2, parts, nullptr);
  OutputEmuGl().CompileShader(shader);
  GLint ok = GL_FALSE;
  OutputEmuGl().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    OutputEmuGl().DeleteShader(shader);
    return 0;
  }
  return shader;
}

// A matrix in 16.16 as a GLSL constant: its columns are the input channels.
std::string GlFragMatrix(const int m[3][3]) {
  std::string text = "(mat3(";
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      text += std::to_string(m[row][column]) + (column == 2 && row == 2 ? ".0" : ".0, ");
  return text + ") / 65536.0)";
}

// An eye's flip as a GLSL constant: 1.0 in each coordinate it mirrors.
std::string GlFragFlip(int flip) {
  return std::string("vec2(") + ((flip & kFlipX) ? "1.0" : "0.0") + ", " +
         ((flip & kFlipY) ? "1.0" : "0.0") + ")";
}

GLuint GlFragProgram(GlFragLayout layout, const OutputMatrices* matrices, const int flip[2]) {
  std::string prefix = "#version 120\n#extension GL_EXT_texture_array : require\n";
  for (int l = kColumns; l <= kHalves; ++l)
    prefix += std::string("#define LAYOUT_") + kLayoutNames[l] + " " + std::to_string(l) + "\n";
  prefix += std::string("#define LAYOUT LAYOUT_") + kLayoutNames[layout] + "\n";
  prefix +=
      "#define FLIP_L " + GlFragFlip(flip[0]) + "\n#define FLIP_R " + GlFragFlip(flip[1]) + "\n";
  if (matrices)
    prefix += "#define MATRIX_L " + GlFragMatrix(matrices->left) + "\n#define MATRIX_R " +
              GlFragMatrix(matrices->right) + "\n";
  const GLuint vertex = GlFragShader(GL_VERTEX_SHADER, prefix.c_str(), kVertexShader);
  const GLuint fragment = GlFragShader(GL_FRAGMENT_SHADER, prefix.c_str(), kFragmentShader);
  GLuint program = 0;
  if (vertex && fragment) {
    program = OutputEmuGl().CreateProgram();
    OutputEmuGl().AttachShader(program, vertex);
    OutputEmuGl().AttachShader(program, fragment);
    OutputEmuGl().LinkProgram(program);
    GLint ok = GL_FALSE;
    OutputEmuGl().GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      OutputEmuGl().DeleteProgram(program);
      program = 0;
    }
  }
  // Attached shaders live on with the program.
  if (vertex) OutputEmuGl().DeleteShader(vertex);
  if (fragment) OutputEmuGl().DeleteShader(fragment);
  return program;
}

}  // namespace

// A program for each output of the table that has been presented, in
// its row's place, with the eyes' flips it was built for.
struct GlOutputObjects {
  std::vector<GLuint> programs;
  std::vector<bool> failed;
  std::vector<int> flips;
};

namespace {

// The eyes on unit 0 with the filter given, nothing that changes a colour
// or cuts the quad, and the program with its uniforms.
void GlFragSetUp(const OutputFrame& f, GLint filter, GLuint p, float spreadWidth,
                 float spreadHeight) {
  const int width = f.width, height = f.height;
  const GlEmuProcs& gl = OutputEmuGl();
  gl.ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, f.eyes);
  // The pair's own parameters, which the attribute stack does not give
  // back; set each time, and unchanged they cost nothing.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
  OutputDisableColourChanges();
  for (GLenum cap : {GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH}) glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, width, height);
  gl.UseProgram(p);
  gl.Uniform1i(gl.GetUniformLocation(p, "uEyes"), 0);
  gl.Uniform2f(gl.GetUniformLocation(p, "uSize"), spreadWidth, spreadHeight);
  gl.Uniform1f(gl.GetUniformLocation(p, "uTopRow"), static_cast<float>(height - 1));
  gl.Uniform2f(gl.GetUniformLocation(p, "uOrigin"), static_cast<float>(f.originX),
               static_cast<float>(f.originY));
}

// Side-by-side and top-bottom: where each eye is squeezed to, in window
// pixels from the bottom-left (x, y, width, height), the left eye first;
// the same halves as the scaling blits of the pair would fill.
void GlHalves(bool sideBySide, int width, int height, int areas[2][4]) {
  const int half = width / 2, lower = height / 2;
  const int leftRight[2][4] = {{0, 0, half, height}, {half, 0, width - half, height}};
  // y upward: the left eye's half is the top one.
  const int topBottom[2][4] = {{0, lower, width, height - lower}, {0, 0, width, lower}};
  for (int eye = 0; eye < 2; ++eye)
    for (int i = 0; i < 4; ++i) areas[eye][i] = sideBySide ? leftRight[eye][i] : topBottom[eye][i];
}

// One quad over the window; at each corner, the first set of texture
// coordinates places the left eye in its half and the second the right eye
// in its own, each running from 0 to 1 across its half, beyond it outside.
void GlFragDrawHalves(bool sideBySide, int width, int height) {
  int areas[2][4];
  GlHalves(sideBySide, width, height, areas);
  const int corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  glBegin(GL_QUADS);
  for (const auto& corner : corners) {
    for (int eye = 0; eye < 2; ++eye) {
      const int* a = areas[eye];
      OutputEmuGl().MultiTexCoord2f(
          GL_TEXTURE0 + eye, static_cast<float>(corner[0] - a[0]) / static_cast<float>(a[2]),
          static_cast<float>(corner[1] - a[1]) / static_cast<float>(a[3]));
    }
    glVertex2i(corner[0] == 0 ? -1 : 1, corner[1] == 0 ? -1 : 1);
  }
  glEnd();
}

// Builds the output's program on first use and draws the quad with it.
// spread: each eye is spread over the whole window, instead of keeping its
// pixels where they are.
void GlFragPresent(const OutputFrame& f, GlFragLayout layout, bool spread, bool sideBySide) {
  if (!*f.objects) *f.objects = new GlOutputObjects;
  GlOutputObjects* o = *f.objects;
  int count = 0;
  Outputs(&count);
  o->programs.resize(static_cast<size_t>(count), 0);
  o->failed.resize(static_cast<size_t>(count), false);
  o->flips.resize(static_cast<size_t>(count), 0);
  const size_t slot = static_cast<size_t>(OutputIndex(f.output));
  const int flips = f.flip[0] | f.flip[1] << 2;
  if (o->flips[slot] != flips) {
    // Built again for other flips.
    if (o->programs[slot] != 0) OutputEmuGl().DeleteProgram(o->programs[slot]);
    o->programs[slot] = 0;
    o->failed[slot] = false;
    o->flips[slot] = flips;
  }
  if (o->failed[slot]) return;
  if (o->programs[slot] == 0) {
    o->programs[slot] = GlFragProgram(layout, f.output->matrices, f.flip);
    if (o->programs[slot] == 0) {
      o->failed[slot] = true;
      CoreRaiseError(AGL_BAD_CONTEXT,
                     "OpenGL could not build the fragment program that composes "
                     "the emulated stereo output");
      return;
    }
  }
  const bool halves = layout == kHalves;
  // The attribute stack gives back all but the program and the active
  // texture unit.
  GlStateGuard guard;
  guard.ActiveTexture().Program().Attributes(GL_ALL_ATTRIB_BITS);
  GlFragSetUp(f, halves ? GL_LINEAR : GL_NEAREST, o->programs[slot],
              static_cast<float>(spread ? f.width : f.eyeWidth),
              static_cast<float>(spread ? f.height : f.eyeHeight));
  if (halves)
    GlFragDrawHalves(sideBySide, f.width, f.height);
  else
    glRecti(-1, -1, 1, 1);
}

}  // namespace

void OutputPresentSideBySide(const OutputFrame& f) { GlFragPresent(f, kHalves, false, true); }

void OutputPresentTopBottom(const OutputFrame& f) { GlFragPresent(f, kHalves, false, false); }

// Interleaved rows spread each eye over the whole window; columns and
// cells keep the eye's pixels where they are.
void OutputPresentRows(const OutputFrame& f) { GlFragPresent(f, kRows, true, false); }

void OutputPresentColumns(const OutputFrame& f) { GlFragPresent(f, kColumns, false, false); }

void OutputPresentCheckerboard(const OutputFrame& f) { GlFragPresent(f, kChecker, false, false); }

// The plain anaglyph spreads each eye over the whole window, as rows do;
// Dubois' keep the eye's pixels where they are.
void OutputPresentAnaglyph(const OutputFrame& f) { GlFragPresent(f, kMatrix, true, false); }

void OutputPresentMatrices(const OutputFrame& f) { GlFragPresent(f, kMatrix, false, false); }

void OutputRelease(GlOutputObjects** objects) {
  GlOutputObjects* o = *objects;
  if (!o) return;
  for (GLuint program : o->programs)
    if (program != 0) OutputEmuGl().DeleteProgram(program);
  delete o;
  *objects = nullptr;
}
