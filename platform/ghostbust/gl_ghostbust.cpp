// Ghost cancelling (--ghostbust): just before a stereo frame is presented,
// each back buffer, real or emulated, is replaced by
//   out = in' - gain * (other' - black),  in' = black + (1 - black) * in,
// per colour channel, where gain is the share of the other eye that leaks
// into this one and black, the raised black level, is the largest gain:
// with every gain at most black no corrected pixel clamps. One fragment
// program pass an eye, from copies of both buffers. With the self-check the
// result is read back and compared with the formula computed here from the
// buffers as they were, within 1/255. At the end of the context the gains
// in use are printed in the option's own form.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "ghostbust/ghostbust.h"
#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"
#include "stereo_picture.h"

extern "C" void GhostbustShaderGains(int eye, float gains[3]);

namespace {

const char kFragment[] =
    "#version 120\n"
    "uniform sampler2D uSelf;\n"
    "uniform sampler2D uOther;\n"
    "uniform vec3 uGain;\n"
    "uniform float uBlack;\n"
    "void main() {\n"
    "  vec3 self = texture2D(uSelf, gl_TexCoord[0].xy).rgb;\n"
    "  vec3 other = texture2D(uOther, gl_TexCoord[0].xy).rgb;\n"
    "  gl_FragColor = vec4(uBlack + (1.0 - uBlack) * (self - uGain * other), 1.0);\n"
    "}\n";

bool MakeObjects(GlGhostObjects& objects) {
  if (objects.program) return true;
  if (objects.failed) return false;
  std::string why;
  const GlEmuProcs& gl = OutputEmuGl();
  if (!OutputEmuSupported(&why)) {
    objects.failed = true;
    CoreSay("--ghostbust: ghost cancelling needs framebuffer objects and GLSL 1.20: " + why);
    return false;
  }
  const GLuint shader = gl.CreateShader(GL_FRAGMENT_SHADER);
  const char* source = kFragment;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, shader);
  gl.LinkProgram(program);
  gl.DeleteShader(shader);
  GLint linked = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!ok || !linked) {
    gl.DeleteProgram(program);
    objects.failed = true;
    CoreSay("--ghostbust: the ghost-cancelling program could not be made");
    return false;
  }
  objects.program = program;
  glGenTextures(2, objects.textures);
  return true;
}

std::vector<unsigned char> ReadEye(GLenum buffer, int width, int height) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  GlStateGuard guard;
  guard.Attributes(GL_PIXEL_MODE_BIT).ClientAttributes(GL_CLIENT_PIXEL_STORE_BIT);
  OutputResetPixelRead();
  glReadBuffer(buffer);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

const GLenum kEyes[2] = {GL_BACK_LEFT, GL_BACK_RIGHT};

// The pass over both eyes, its state backed up by the caller: identity
// matrices, nothing that changes a colour or cuts the quad, the program
// and both eyes' copies on units 0 and 1.
void GlGhostPass(GlGhostObjects& objects, int width, int height, float black) {
  const GlEmuProcs& gl = OutputEmuGl();
  gl.ActiveTexture(GL_TEXTURE0);
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  OutputDisableColourChanges();
  // The copies of the eyes go through pixel transfer.
  OutputResetPixelTransfer();
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, width, height);

  // Both eyes copied first: each pass reads the other as it was drawn.
  for (int e = 0; e < 2; ++e) {
    glBindTexture(GL_TEXTURE_2D, objects.textures[e]);
    if (objects.width != width || objects.height != height) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glReadBuffer(kEyes[e]);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  }
  objects.width = width;
  objects.height = height;

  gl.UseProgram(objects.program);
  gl.Uniform1i(gl.GetUniformLocation(objects.program, "uSelf"), 0);
  gl.Uniform1i(gl.GetUniformLocation(objects.program, "uOther"), 1);
  gl.Uniform1f(gl.GetUniformLocation(objects.program, "uBlack"), black);
  for (int e = 0; e < 2; ++e) {
    float g[3];
    GhostbustShaderGains(e, g);
    gl.Uniform3f(gl.GetUniformLocation(objects.program, "uGain"), g[0], g[1], g[2]);
    gl.ActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, objects.textures[1 - e]);
    gl.ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, objects.textures[e]);
    // The buffer as it is: the program's own names are swapped with the
    // eyes, and swapping twice gives the buffer back.
    glDrawBuffer(OutputSwapEyeName(kEyes[e]));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
  }
}

}  // namespace

float GhostbustBlack(const float gains[2][3]) {
  float black = 0;
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) black = gains[d][k] > black ? gains[d][k] : black;
  return black;
}

int GhostbustExpected(int self, int other, float gain, float black) {
  const double v = black + (1.0 - black) * (self / 255.0 - gain * (other / 255.0));
  const long code = std::lround(v * 255.0);
  return static_cast<int>(code < 0 ? 0 : code > 255 ? 255 : code);
}

void GhostbustPass(GlGhostObjects* objects, int width, int height, bool check) {
  float gains[2][3];
  if (!StereoGhostGains(gains[0], gains[1]) || !MakeObjects(*objects)) return;
  const float black = GhostbustBlack(gains);
  std::vector<unsigned char> before[2];
  if (check)
    for (int e = 0; e < 2; ++e) before[e] = ReadEye(kEyes[e], width, height);

  {
    // The attribute stack gives back all but the program, the texture
    // bindings and the matrices; the read buffer is the framebuffer's own.
    GlStateGuard guard;
    guard.Program()
        .ActiveTexture()
        .ReadBuffer()
        .Attributes(GL_ALL_ATTRIB_BITS)
        .Texture2DOn(GL_TEXTURE0)
        .Texture2DOn(GL_TEXTURE1)
        .Matrix(GL_TEXTURE)
        .Matrix(GL_PROJECTION)
        .Matrix(GL_MODELVIEW);
    GlGhostPass(*objects, width, height, black);
  }
  if (!check) return;
  long wrong = 0;
  std::string first;
  for (int e = 0; e < 2; ++e) {
    const std::vector<unsigned char> after = ReadEye(kEyes[e], width, height);
    for (size_t i = 0; i < after.size(); ++i) {
      const int k = static_cast<int>(i % 4);
      if (k == 3) continue;
      const int want = GhostbustExpected(before[e][i], before[1 - e][i], gains[e][k], black);
      if (std::abs(after[i] - want) <= 1) continue;
      if (++wrong > 1) continue;
      const size_t pixel = i / 4;
      const int x = static_cast<int>(pixel % width),
                y = height - 1 - static_cast<int>(pixel / width);
      first = std::string(e ? "right" : "left") + " eye at " + std::to_string(x) + "," +
              std::to_string(y) + " channel " + "rgb"[k] + " expected " + std::to_string(want) +
              " (in " + std::to_string(before[e][i]) + ", other " +
              std::to_string(before[1 - e][i]) + "), found " + std::to_string(after[i]);
    }
  }
  CheckExtraLine("ghostbust", wrong == 0,
                 wrong == 0 ? "ok" : first + "; " + std::to_string(wrong) + " values differ");
}

void GhostbustEnd(GlGhostObjects* objects) {
  float gains[2][3];
  if (!StereoGhostGains(gains[0], gains[1])) return;
  std::printf("%s\n", CorePictureGhostbustOption(gains).c_str());
  std::fflush(stdout);
  if (objects->program) {
    OutputEmuGl().DeleteProgram(objects->program);
    glDeleteTextures(2, objects->textures);
  }
  *objects = GlGhostObjects();
}
