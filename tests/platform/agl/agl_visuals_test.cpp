// Visuals as drivers describe them, through the layer's real request (the
// SDL attributes the program's attribute list turns into) and its real
// check of what the context obtained: the stereo visuals of professional
// drivers are taken, with or without alpha; the others are refused as a
// user would expect.
//
// Between request and context stands the X server's choice, which this
// test models as GLX specifies glXChooseVisual (the call SDL makes for a
// legacy context): sizes are minimums; double buffering and stereo, when
// asked for, admit only such visuals and, when not asked for, only the
// others; an accelerated visual is one with no caveat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agl.h"
#include "context/context.h"
#include "context/gl_attributes.h"
#include "options/options.h"

namespace {

// One row of a glxinfo visual table.
struct Visual {
  const char* what;
  int bufferSize;
  int red, green, blue, alpha;
  bool doubleBuffer, stereo;
  int depthBuffer, stencil;
  bool slow;               // the caveat column says Slow
  bool takenForStereo;     // what a user expects with STEREO_EMULATION unset
  bool takenForEmulation;  // and with it set
};

// The visual tables of NVIDIA's driver (glxinfo as posted in public bug
// reports, for example xrdp #721 and picom #1060) list each colour layout
// as 8-8-8-0 in buffer size 24 and 8-8-8-8 in 32, with and without depth
// and stencil buffers, and mark the visuals with accumulation buffers
// Slow. With Option "Stereo" the driver offers stereo ("st" y) visuals of
// these layouts as well; at DefaultDepth 30 they are 10-10-10-2.
const std::vector<Visual> kVisuals = {
    {"NVIDIA with stereo on: 24-bit colour in a 32-bit pixel, no alpha", 24, 8, 8, 8, 0, true, true,
     24, 8, false, true, false},
    {"NVIDIA with stereo on: 8-8-8-8", 32, 8, 8, 8, 8, true, true, 24, 8, false, true, false},
    {"NVIDIA with stereo on: no depth or stencil buffer", 24, 8, 8, 8, 0, true, true, 0, 0, false,
     true, false},
    {"NVIDIA with stereo on: an accumulation visual, marked Slow", 32, 8, 8, 8, 8, true, true, 24,
     8, true, false, false},
    {"NVIDIA at depth 30 with stereo on: 10-10-10-2", 32, 10, 10, 10, 2, true, true, 24, 8, false,
     true, false},
    {"NVIDIA with stereo off: 8-8-8-8, double-buffered", 32, 8, 8, 8, 8, true, false, 24, 8, false,
     false, true},
    {"NVIDIA with stereo off: 8-8-8-0, double-buffered", 24, 8, 8, 8, 0, true, false, 24, 8, false,
     false, true},
    {"a stereo visual that is single-buffered", 24, 8, 8, 8, 0, false, true, 24, 8, false, false,
     false},
    {"a 16-bit desktop's stereo visual: 5-6-5", 16, 5, 6, 5, 0, true, true, 16, 0, false, false,
     false},
    {"Mesa's llvmpipe: 8-8-8-8, double-buffered, no stereo", 32, 8, 8, 8, 8, true, false, 24, 8,
     false, false, true},
    {"Mesa's llvmpipe: single-buffered", 32, 8, 8, 8, 8, false, false, 24, 8, false, false, false},
};

// The program's attribute list as the layer reads it, for real or emulated
// stereo.
SdlGlRequest ProgramRequest(bool emulated) {
  SdlGlRequest request;
  request.doubleBuffer = true;
  request.accelerated = true;
  request.stereo = true;
  request.emulation = emulated ? OutputNamed("side-by-side") : nullptr;
  return request;
}

// Whether glXChooseVisual, given the GLX attributes SDL makes of these, may
// return the visual; what it does not meet in *why.
bool Grants(const std::vector<SdlGlAttribute>& attributes, const Visual& v, std::string* why) {
  for (const SdlGlAttribute& a : attributes) {
    bool met = true;
    switch (a.attribute) {
      case SDL_GL_RED_SIZE:
        met = v.red >= a.value;
        break;
      case SDL_GL_GREEN_SIZE:
        met = v.green >= a.value;
        break;
      case SDL_GL_BLUE_SIZE:
        met = v.blue >= a.value;
        break;
      case SDL_GL_ALPHA_SIZE:
        met = v.alpha >= a.value;
        break;
      case SDL_GL_DEPTH_SIZE:
        met = v.depthBuffer >= a.value;
        break;
      case SDL_GL_STENCIL_SIZE:
        met = v.stencil >= a.value;
        break;
      case SDL_GL_DOUBLEBUFFER:
        met = v.doubleBuffer == (a.value != 0);
        break;
      case SDL_GL_STEREO:
        met = v.stereo == (a.value != 0);
        break;
      case SDL_GL_ACCELERATED_VISUAL:
        met = a.value == 0 || !v.slow;
        break;
      // Of the context, not of the visual.
      case SDL_GL_CONTEXT_MAJOR_VERSION:
      case SDL_GL_CONTEXT_MINOR_VERSION:
      case SDL_GL_CONTEXT_PROFILE_MASK:
        break;
      default:
        ADD_FAILURE() << "the request sets SDL attribute " << a.attribute
                      << ", which this model of the visual choice does not know";
        return false;
    }
    if (!met) {
      *why = "SDL attribute " + std::to_string(a.attribute) + " = " + std::to_string(a.value);
      return false;
    }
  }
  return true;
}

TEST(VisualTest, StereoVisualsOfRealDriversAreTaken) {
  for (bool emulated : {false, true}) {
    const SdlGlRequest request = ProgramRequest(emulated);
    const std::vector<SdlGlAttribute> attributes = ContextGlAttributesFor(request);
    for (const Visual& v : kVisuals) {
      SCOPED_TRACE(std::string(v.what) + (emulated ? ", emulated stereo" : ", real stereo"));
      std::string refusal;
      bool taken = Grants(attributes, v, &refusal);
      if (taken) {
        SdlGlObtained got;
        got.readable = true;
        got.stereo = v.stereo;
        got.doubleBuffer = v.doubleBuffer;
        got.red = v.red;
        got.green = v.green;
        got.blue = v.blue;
        got.alpha = v.alpha;
        taken = ContextCheckObtained(request, got, &refusal);
      }
      const bool expected = emulated ? v.takenForEmulation : v.takenForStereo;
      EXPECT_EQ(expected, taken) << (taken ? "taken" : "refused: " + refusal);
    }
  }
}

TEST(VisualTest, AlphaIsNeitherAskedForNorChecked) {
  const std::vector<SdlGlAttribute> attributes = ContextGlAttributesFor(ProgramRequest(false));
  bool alphaAsked = false;
  for (const SdlGlAttribute& a : attributes)
    if (a.attribute == SDL_GL_ALPHA_SIZE) alphaAsked = alphaAsked || a.value != 0;
  EXPECT_FALSE(alphaAsked) << "a minimum of alpha bits keeps GLX from visuals without alpha";
}

TEST(VisualTest, AContextThatDoesNotAnswerIsRefusedWithoutItsNumbers) {
  // What an indirect context left in the queries' results.
  SdlGlObtained got;
  got.readable = true;
  got.stereo = true;
  got.doubleBuffer = true;
  got.red = got.green = got.blue = got.alpha = -6779728;
  std::string why;
  EXPECT_FALSE(ContextCheckObtained(ProgramRequest(false), got, &why));
  EXPECT_EQ(why.find("6779728"), std::string::npos) << why;
  EXPECT_NE(why.find("glxinfo -B"), std::string::npos) << why;
  got.red = got.green = got.blue = 8;
  got.alpha = 0;
  got.readable = false;
  EXPECT_FALSE(ContextCheckObtained(ProgramRequest(false), got, &why)) << "queries that failed";
}

// ---- The stereo GL's real visual ------------------------------------------
//
// On the stereo GL (tests/tools/stereo-gl: Mesa's Xlib GLX, which makes a
// visual for what glXChooseVisual is asked) under an X server: the
// program's real request, made through SDL, gives a visual that the model
// above would grant and that the layer's check takes; stereo exactly when
// real stereo is asked for. This GL gives its visuals 8 alpha bits though
// none are asked for, so the stereo row is the 8-8-8-8 layout, and the
// same visual with its alpha left out is the row without alpha. (Asked
// for 8 alpha bits as a minimum, SDL's window on this GL fails with an X
// BadMatch; the program never asks for alpha.)
// These cases need that GL and a display: each runs as an entry of its
// own, as this GL finds the visual of a context by its X visual id alone
// and so gives a process the first visual it made for that id; the entry
// without a display leaves them out.
struct RealCase {
  const char* name;
  bool emulated;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class StereoGlVisualTest : public ::testing::TestWithParam<RealCase> {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

TEST_P(StereoGlVisualTest, IsGrantedAsModelledAndTaken) {
  const RealCase& c = GetParam();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  const SdlGlRequest request = ProgramRequest(c.emulated);
  std::vector<SdlGlAttribute> attributes = ContextGlAttributesFor(request);
  SDL_GL_ResetAttributes();
  for (const SdlGlAttribute& a : attributes) SDL_GL_SetAttribute(a.attribute, a.value);
  window_ = SDL_CreateWindow("visual", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_, nullptr) << "no visual for the request: " << SDL_GetError();
  context_ = SDL_GL_CreateContext(window_);
  ASSERT_NE(context_, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
  GLboolean stereo = GL_FALSE, doubleBuffer = GL_FALSE;
  GLint bits[6] = {-1, -1, -1, -1, -1, -1};
  glGetBooleanv(GL_STEREO, &stereo);
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
  const GLenum names[6] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                           GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
  for (int i = 0; i < 6; ++i) glGetIntegerv(names[i], &bits[i]);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const Visual v = {c.name,
                    bits[0] + bits[1] + bits[2] + bits[3],
                    bits[0],
                    bits[1],
                    bits[2],
                    bits[3],
                    doubleBuffer == GL_TRUE,
                    stereo == GL_TRUE,
                    bits[4],
                    bits[5],
                    false,
                    !c.emulated,
                    c.emulated};
  EXPECT_EQ(v.stereo, !c.emulated) << "GL_STEREO";
  EXPECT_TRUE(v.doubleBuffer) << "GL_DOUBLEBUFFER";
  Visual withoutAlpha = v;
  withoutAlpha.alpha = 0;
  withoutAlpha.bufferSize = v.red + v.green + v.blue;
  for (const Visual& row : {v, withoutAlpha}) {
    SCOPED_TRACE(row.alpha ? "with alpha" : "without alpha");
    std::string why;
    EXPECT_TRUE(Grants(attributes, row, &why)) << "the model would not grant it: " << why;
    SdlGlObtained got;
    got.readable = true;
    got.stereo = row.stereo;
    got.doubleBuffer = row.doubleBuffer;
    got.red = row.red;
    got.green = row.green;
    got.blue = row.blue;
    got.alpha = row.alpha;
    EXPECT_TRUE(ContextCheckObtained(request, got, &why)) << "refused: " << why;
  }
  // Each side of the model as well: the other kind of request is refused.
  std::string why;
  EXPECT_FALSE(Grants(ContextGlAttributesFor(ProgramRequest(!c.emulated)), v, &why))
      << "granted for the other request";
}

INSTANTIATE_TEST_SUITE_P(Requests, StereoGlVisualTest,
                         ::testing::Values(RealCase{"quad_buffered", false},
                                           RealCase{"emulated", true}),
                         [](const ::testing::TestParamInfo<RealCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
