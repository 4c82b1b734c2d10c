// The display-list font on Mesa under Xvfb: GetFNum and aglUseFont of the
// real platform layer, BuildFontGL and the string drawing of aglString, in
// a GL 2.1 compatibility context of this test's own SDL window. The lists
// that are reserved, deleted and called are recorded on the way to GL.
// Left out: the full-screen stereo context (the lists are built in whatever
// context is current) and the frame-rate counters (app_frame_rate_test,
// tests/app/frame_rate_test.cpp).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aglString.h"

namespace {

std::vector<GLuint> sCalledLists;
std::vector<GLuint> sGeneratedBases;
std::vector<std::pair<GLuint, GLsizei>> sDeletedBlocks;

}  // namespace

extern "C" {
void __real_glCallList(GLuint list);
GLuint __real_glGenLists(GLsizei range);
void __real_glDeleteLists(GLuint list, GLsizei range);

void __wrap_glCallList(GLuint list) {
  sCalledLists.push_back(list);
  __real_glCallList(list);
}
GLuint __wrap_glGenLists(GLsizei range) {
  const GLuint base = __real_glGenLists(range);
  sGeneratedBases.push_back(base);
  return base;
}
void __wrap_glDeleteLists(GLuint list, GLsizei range) {
  sDeletedBlocks.emplace_back(list, range);
  __real_glDeleteLists(list, range);
}
}

namespace {

const int kWidth = 320;
const int kHeight = 120;
const unsigned char kMonaco[] = "\x06Monaco";

SDL_Window* sWindow = nullptr;
SDL_GLContext sContext = nullptr;
// aglUseFont builds in the current GL context; the handle it is given only
// has to be there, and this test's context is no AGL one.
char sContextStandIn;
AGLContext TestContext() { return reinterpret_cast<AGLContext>(&sContextStandIn); }

SInt16 FamilyNumber(const char* name) {
  unsigned char pstr[256];
  const size_t length = std::min<size_t>(strlen(name), 255);
  pstr[0] = static_cast<unsigned char>(length);
  memcpy(pstr + 1, name, length);
  SInt16 family = 0;
  GetFNum(pstr, &family);
  return family;
}

GLint UnpackParameter(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

struct RasterPosition {
  float x, y;
};
RasterPosition CurrentRaster() {
  GLfloat position[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  return {position[0], position[1]};
}

// How far a list moves the raster position from (x, y).
float AdvanceOf(GLuint list) {
  glRasterPos2i(10, 10);
  glCallList(list);
  return CurrentRaster().x - 10.0f;
}

// The white pixels of the back buffer, and the box around them.
struct WhitePixels {
  int count = 0;
  int left = kWidth, right = -1, bottom = kHeight, top = -1;
  std::vector<unsigned char> rgb;
  bool At(int x, int y) const { return rgb[3 * (y * kWidth + x)] > 128; }
  // The width of the run from the leftmost to the rightmost white pixel of row y.
  int RowSpan(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x) {
      if (!At(x, y)) continue;
      if (first < 0) first = x;
      last = x;
    }
    return first < 0 ? 0 : last - first + 1;
  }
};

WhitePixels ReadWhitePixels() {
  WhitePixels white;
  white.rgb.resize(3 * kWidth * kHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, white.rgb.data());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!white.At(x, y)) continue;
      ++white.count;
      white.left = std::min(white.left, x);
      white.right = std::max(white.right, x);
      white.bottom = std::min(white.bottom, y);
      white.top = std::max(white.top, y);
    }
  }
  return white;
}

void ClearToBlack() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The raster colour is taken when the raster position is set.
  glColor3f(1, 1, 1);
}

class Font : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sWindow = SDL_CreateWindow("font_test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(nullptr, sWindow) << SDL_GetError();
    sContext = SDL_GL_CreateContext(sWindow);
    ASSERT_NE(nullptr, sContext) << SDL_GetError();
    ASSERT_EQ(0, SDL_GL_MakeCurrent(sWindow, sContext)) << SDL_GetError();
    sMonaco = FamilyNumber("Monaco");
    ASSERT_NE(0, sMonaco) << "GetFNum found no font at all";
    sFont9 = BuildUnderHostilePixelStore(0, 9);
    sFont24 = BuildUnderHostilePixelStore(0, 24);
    sBold24 = BuildUnderHostilePixelStore(1, 24);
  }
  // Under a pixel store that would garble glyphs unpacked with it.
  static GLuint BuildUnderHostilePixelStore(Style face, GLint size) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    const GLuint font = BuildFontGL(TestContext(), sMonaco, face, size);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    return font;
  }
  static void TearDownTestSuite() {
    if (sContext != nullptr) SDL_GL_DeleteContext(sContext);
    if (sWindow != nullptr) SDL_DestroyWindow(sWindow);
    SDL_Quit();
  }

  void SetUp() override {
    ASSERT_NE(nullptr, sContext);
    ASSERT_NE(0u, sFont9) << "the 9-point font was not built: "
                          << reinterpret_cast<const char*>(aglErrorString(aglGetError()));
    ASSERT_NE(0u, sFont24);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    while (glGetError() != GL_NO_ERROR) {
    }
    aglGetError();
    sCalledLists.clear();
    sGeneratedBases.clear();
    sDeletedBlocks.clear();
  }
  void TearDown() override { EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "GL error left"; }

  static SInt16 sMonaco;
  static GLuint sFont9, sFont24, sBold24;
};

SInt16 Font::sMonaco = 0;
GLuint Font::sFont9 = 0;
GLuint Font::sFont24 = 0;
GLuint Font::sBold24 = 0;

TEST_F(Font, MonacoHasANumberWhereItIsNotInstalled) {
  EXPECT_NE(0, sMonaco);
  EXPECT_EQ(sMonaco, FamilyNumber("Monaco")) << "asking again gives the same number";
}

// Where the family asked for is missing, the stand-in is monospaced; a
// proportional family asked for by name is given as it is.
TEST_F(Font, MissingFamilyFallsBackToAMonospacedOne) {
  const float narrow = AdvanceOf(sFont24 + 'i');
  const float wide = AdvanceOf(sFont24 + 'W');
  EXPECT_GT(narrow, 0.0f);
  EXPECT_EQ(narrow, wide) << "advances of i and W in Monaco's stand-in";

  const SInt16 sans = FamilyNumber("DejaVu Sans");
  ASSERT_NE(0, sans);
  ASSERT_NE(sMonaco, sans) << "DejaVu Sans is installed here and is not monospaced";
  const GLuint font = BuildFontGL(TestContext(), sans, 0, 24);
  ASSERT_NE(0u, font);
  EXPECT_LT(AdvanceOf(font + 'i'), AdvanceOf(font + 'W')) << "DejaVu Sans, i against W";
  DeleteFontGL(font);
}

TEST_F(Font, BuildGivesABaseOf256Lists) {
  const GLuint font = BuildFontGL(TestContext(), sMonaco, 0, 9);
  ASSERT_NE(0u, font);
  ASSERT_EQ(1u, sGeneratedBases.size());
  EXPECT_EQ(sGeneratedBases[0], font);
  int lists = 0;
  for (GLuint c = 0; c < 256; ++c) lists += glIsList(font + c) ? 1 : 0;
  EXPECT_EQ(256, lists) << "lists from base " << font;
  EXPECT_EQ(0, UnpackParameter(GL_UNPACK_ROW_LENGTH));
  DeleteFontGL(font);
  ASSERT_EQ(1u, sDeletedBlocks.size());
  EXPECT_EQ(std::make_pair(font, GLsizei{256}), sDeletedBlocks[0]);
  for (GLuint c = 0; c < 256; ++c) ASSERT_FALSE(glIsList(font + c)) << "list " << c << " deleted";
}

struct BuildCase {
  const char* label;
  bool knownFamily;
  bool builds;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.label; }

class FontBuild : public Font, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(FontBuild, LeavesRowLengthAtZeroAndRestoresTheRest) {
  const BuildCase& c = GetParam();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  const GLuint font = BuildFontGL(TestContext(), c.knownFamily ? sMonaco : 999, 0, 9);
  EXPECT_EQ(c.builds, font != 0) << c.label;
  EXPECT_EQ(0, UnpackParameter(GL_UNPACK_ROW_LENGTH)) << c.label;
  EXPECT_EQ(2, UnpackParameter(GL_UNPACK_ALIGNMENT)) << c.label << ": the caller's alignment";
  ASSERT_EQ(1u, sGeneratedBases.size());
  const GLuint reserved = sGeneratedBases[0];
  int lists = 0;
  for (GLuint c = 0; c < 256; ++c) lists += glIsList(reserved + c) ? 1 : 0;
  EXPECT_EQ(c.builds ? 256 : 0, lists) << c.label << ": lists from the reserved " << reserved;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  DeleteFontGL(font);
}

INSTANTIATE_TEST_SUITE_P(, FontBuild,
                         ::testing::Values(BuildCase{"Built", true, true},
                                           BuildCase{"UnknownFamily", false, false}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(Font, UnknownFamilyNumberLeavesAnAglError) {
  EXPECT_FALSE(aglUseFont(TestContext(), 999, 0, 9, 0, 256, 1));
  const GLenum error = aglGetError();
  EXPECT_EQ(GLenum(AGL_BAD_VALUE), error);
  const std::string text = reinterpret_cast<const char*>(aglErrorString(error));
  EXPECT_NE(std::string::npos, text.find("999")) << "the cause names the number: " << text;
  EXPECT_EQ(GLenum(AGL_NO_ERROR), aglGetError()) << "aglGetError clears the error";
}

TEST_F(Font, NoContextHandleLeavesAnAglError) {
  EXPECT_FALSE(aglUseFont(nullptr, sMonaco, 0, 9, 0, 256, 1));
  EXPECT_EQ(GLenum(AGL_BAD_CONTEXT), aglGetError());
}

TEST_F(Font, DeletingBaseZeroMakesNoCall) {
  DeleteFontGL(0);
  EXPECT_TRUE(sDeletedBlocks.empty());
}

TEST_F(Font, StringDrawsEachGlyphInTurnAndAdvances) {
  const float advanceA = AdvanceOf(sFont9 + 'A');
  const float advanceB = AdvanceOf(sFont9 + 'B');
  // Monospaced and 9 pixels to the em: somewhere between a third of the em
  // and the whole em.
  EXPECT_GE(advanceA, 3.0f);
  EXPECT_LE(advanceA, 9.0f);
  sCalledLists.clear();
  glRasterPos2i(40, 50);
  DrawCStringGL("AB", sFont9);
  const RasterPosition after = CurrentRaster();
  EXPECT_EQ((std::vector<GLuint>{sFont9 + 'A', sFont9 + 'B'}), sCalledLists);
  EXPECT_EQ(40.0f + advanceA + advanceB, after.x);
  EXPECT_EQ(50.0f, after.y);
}

TEST_F(Font, HighBytesReachTheUpperLists) {
  const unsigned char pstr[] = {2, 0x80, 0xFF};
  DrawCStringGL("\x80\xFF", sFont9);
  EXPECT_EQ((std::vector<GLuint>{sFont9 + 128, sFont9 + 255}), sCalledLists) << "C string";
  sCalledLists.clear();
  DrawPStringGL(pstr, sFont9);
  EXPECT_EQ((std::vector<GLuint>{sFont9 + 128, sFont9 + 255}), sCalledLists) << "P string";
  EXPECT_EQ(0.0f, AdvanceOf(sFont9 + 128)) << "code 128 is a control code";
  EXPECT_GT(AdvanceOf(sFont9 + 255), 0.0f) << "code 255 is y with diaeresis";
}

TEST_F(Font, EmptyStringsCallNoList) {
  const unsigned char empty[] = {0, 'A'};
  DrawPStringGL(empty, sFont9);
  DrawCStringGL("", sFont9);
  DrawCStringGL(nullptr, sFont9);
  DrawPStringGL(nullptr, sFont9);
  DrawCStringGL("A", 0);
  EXPECT_TRUE(sCalledLists.empty()) << sCalledLists.size() << " lists called";
}

// Bytes 0, 1 and 2 inside a length-prefixed string are characters like
// any other: each calls its list (control codes, which draw nothing and do
// not move), and the characters after them are drawn. In a NUL-terminated
// string 1 and 2 are characters too, and 0 ends it.
TEST_F(Font, LowBytesInsideAString) {
  const unsigned char low[] = {3, 0, 1, 2};
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawPStringGL(low, sFont24);
  EXPECT_EQ((std::vector<GLuint>{sFont24 + 0, sFont24 + 1, sFont24 + 2}), sCalledLists);
  EXPECT_EQ(40.0f, CurrentRaster().x);
  EXPECT_EQ(0, ReadWhitePixels().count);

  // "AB" with the three low bytes between: the same pixels as "AB".
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("AB", sFont24);
  const float endAB = CurrentRaster().x;
  const WhitePixels ab = ReadWhitePixels();
  ASSERT_GT(ab.count, 20);
  struct Case {
    const char* label;
    std::vector<unsigned char> pstr;  // empty: cstr instead
    const char* cstr;
    std::vector<GLuint> codes;
  };
  const Case cases[] = {
      {"P string A 0 1 2 B", {5, 'A', 0, 1, 2, 'B'}, nullptr, {'A', 0, 1, 2, 'B'}},
      {"P string 0 A B", {3, 0, 'A', 'B'}, nullptr, {0, 'A', 'B'}},
      {"C string A 1 2 B",
       {},
       "A\x01\x02"
       "B",
       {'A', 1, 2, 'B'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sCalledLists.clear();
    ClearToBlack();
    glRasterPos2i(40, 50);
    if (c.cstr)
      DrawCStringGL(c.cstr, sFont24);
    else
      DrawPStringGL(c.pstr.data(), sFont24);
    std::vector<GLuint> lists;
    for (GLuint code : c.codes) lists.push_back(sFont24 + code);
    EXPECT_EQ(lists, sCalledLists);
    EXPECT_EQ(endAB, CurrentRaster().x);
    EXPECT_TRUE(ReadWhitePixels().rgb == ab.rgb) << "not the pixels of \"AB\"";
  }

  // In a NUL-terminated string the 0 ends it: "A\0B" is "A".
  sCalledLists.clear();
  ClearToBlack();
  glRasterPos2i(40, 50);
  const char stopped[] = {'A', 0, 'B', 0};
  DrawCStringGL(stopped, sFont24);
  EXPECT_EQ((std::vector<GLuint>{sFont24 + 'A'}), sCalledLists);
  const WhitePixels a = ReadWhitePixels();
  EXPECT_GT(a.count, 10);
  EXPECT_LT(a.count, ab.count) << "B drawn after the terminating 0";
}

// A length of 255, the longest: every character up to the 255th is drawn,
// and the byte after it, which is no part of the string, is not.
TEST_F(Font, StringOfLength255) {
  unsigned char pstr[257];
  pstr[0] = 255;
  for (int i = 1; i <= 255; ++i) pstr[i] = 'i';
  pstr[256] = 'W';
  glRasterPos2i(0, 50);
  DrawPStringGL(pstr, sFont9);
  ASSERT_EQ(255u, sCalledLists.size());
  EXPECT_EQ(std::vector<GLuint>(255, sFont9 + 'i'), sCalledLists);
  const float advance = AdvanceOf(sFont9 + 'i');
  glRasterPos2i(0, 50);
  DrawPStringGL(pstr, sFont9);
  EXPECT_EQ(255.0f * advance, CurrentRaster().x) << "255 advances of i";

  // On the screen: 254 codes that draw nothing, then 'A' as the 255th. The
  // pixels are those of "A" alone, and the 'W' after the end is not drawn.
  for (int i = 1; i < 255; ++i) pstr[i] = 1;
  pstr[255] = 'A';
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("A", sFont24);
  const WhitePixels a = ReadWhitePixels();
  ASSERT_GT(a.count, 20);
  sCalledLists.clear();
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawPStringGL(pstr, sFont24);
  ASSERT_EQ(255u, sCalledLists.size());
  EXPECT_EQ(sFont24 + 'A', sCalledLists.back());
  EXPECT_EQ(sFont24 + 1, sCalledLists.front());
  EXPECT_TRUE(ReadWhitePixels().rgb == a.rgb) << "not the pixels of \"A\" alone";
}

// A list base of 0 is no font: nothing is called and nothing drawn, even
// where lists 1 to 255 exist and would draw glyphs (this context's first
// font was given the names from 1 on).
TEST_F(Font, BaseZeroDrawsNothingWhereListsExist) {
  ASSERT_TRUE(glIsList('A') && glIsList('B')) << "no lists at the names of 'A' and 'B'";
  ClearToBlack();
  glRasterPos2i(40, 50);
  glCallList('A');
  ASSERT_GT(ReadWhitePixels().count, 0) << "list 65 draws nothing: the fixture shows no fault";
  const unsigned char ab[] = {2, 'A', 'B'};
  sCalledLists.clear();
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("AB", 0);
  DrawPStringGL(ab, 0);
  EXPECT_TRUE(sCalledLists.empty()) << sCalledLists.size() << " lists called";
  EXPECT_EQ(40.0f, CurrentRaster().x);
  EXPECT_EQ(0, ReadWhitePixels().count);
}

TEST_F(Font, ControlCodesNeitherDrawNorMove) {
  ClearToBlack();
  glRasterPos2i(40, 50);
  for (GLuint c = 0; c < 256; ++c)
    if (c < 32 || (c >= 127 && c < 160)) glCallList(sFont24 + c);
  EXPECT_EQ(40.0f, CurrentRaster().x);
  EXPECT_EQ(0, ReadWhitePixels().count);
}

TEST_F(Font, TextShowsWhereItIsDrawn) {
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("AB", sFont9);
  const float end = CurrentRaster().x;
  const WhitePixels white = ReadWhitePixels();
  ASSERT_GT(white.count, 10) << "white pixels of \"AB\"";
  EXPECT_GE(white.left, 40);
  EXPECT_LT(white.right, end);
  EXPECT_EQ(50, white.bottom) << "capitals stand on the baseline";
  EXPECT_GE(white.top, 50 + 4) << "capitals at least half the em high";
  EXPECT_LT(white.top, 50 + 9) << "capitals lower than the em";
  std::printf("9 px \"AB\": %d white pixels in x %d..%d, y %d..%d; advance %.0f\n", white.count,
              white.left, white.right, white.bottom, white.top, (end - 40) / 2);
}

// The rows go up the screen as GL wants: A is narrow at the top and wide at
// the foot, and g hangs below the baseline.
TEST_F(Font, GlyphsStandTheRightWayUp) {
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("A", sFont24);
  const WhitePixels a = ReadWhitePixels();
  ASSERT_GT(a.count, 20);
  EXPECT_EQ(50, a.bottom);
  EXPECT_LT(a.RowSpan(a.top), a.RowSpan(a.bottom))
      << "A from " << a.bottom << " to " << a.top << ": top row against bottom row";

  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("g", sFont24);
  const WhitePixels g = ReadWhitePixels();
  ASSERT_GT(g.count, 20);
  EXPECT_LT(g.bottom, 50 - 2) << "g's descender";
  EXPECT_GT(g.top, 50 + 6) << "g's body";
  std::printf("24 px A: x %d..%d, y %d..%d; g: y %d..%d\n", a.left, a.right, a.bottom, a.top,
              g.bottom, g.top);
}

// At 72 dpi the size in points is the em in pixels. Monospaced Latin fonts
// have capitals of 0.6 to 0.8 em and advances of 0.45 to 0.65 em.
TEST_F(Font, SizeInPointsIsTheEmInPixels) {
  ClearToBlack();
  glRasterPos2i(40, 50);
  DrawCStringGL("H", sFont24);
  const float advance = CurrentRaster().x - 40.0f;
  const WhitePixels h = ReadWhitePixels();
  const int capital = h.top - h.bottom + 1;
  EXPECT_GE(capital, 0.6 * 24) << "height of H in a 24-pixel em";
  EXPECT_LE(capital, 0.8 * 24) << "height of H in a 24-pixel em";
  EXPECT_GE(advance, 0.45f * 24) << "advance of H in a 24-pixel em";
  EXPECT_LE(advance, 0.65f * 24) << "advance of H in a 24-pixel em";
}

// The caller's pixel store is no part of the glyphs: a font built under
// one that would misread them draws as one built under a tight one.
TEST_F(Font, GlyphsDoNotDependOnTheCallersPixelStore) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLuint tight = BuildFontGL(TestContext(), sMonaco, 0, 24);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  ASSERT_NE(0u, tight);
  std::vector<unsigned char> images[2];
  const GLuint fonts[2] = {tight, sFont24};  // sFont24 was built under a hostile store
  for (int i = 0; i < 2; ++i) {
    ClearToBlack();
    glRasterPos2i(10, 50);
    DrawCStringGL("Quick fox JUMPS", fonts[i]);
    images[i] = ReadWhitePixels().rgb;
  }
  DeleteFontGL(tight);
  EXPECT_TRUE(images[0] == images[1]) << "the same text in the two fonts differs";
}

TEST_F(Font, BoldFaceIsHeavier) {
  ASSERT_NE(0u, sBold24);
  int counts[2];
  const GLuint fonts[2] = {sFont24, sBold24};
  for (int i = 0; i < 2; ++i) {
    ClearToBlack();
    glRasterPos2i(10, 50);
    DrawCStringGL("HOLE", fonts[i]);
    counts[i] = ReadWhitePixels().count;
  }
  EXPECT_GT(counts[1], counts[0] + counts[0] / 10) << "white pixels, bold against plain";
}

}  // namespace
