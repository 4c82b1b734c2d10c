// BuildFontGL's steps around aglUseFont, over the scripted layer and with
// no GL context: the list names glGenLists hands out are set by the test,
// and the deletions and pixel-store calls are recorded. The font itself is
// tested on Mesa in platform_font_test (tests/platform/font/font_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "aglString.h"
#include "scripted.h"

namespace {

GLuint sNextBase = 0;
std::vector<std::pair<GLuint, GLsizei>> sDeleted;
std::vector<std::pair<GLenum, GLint>> sPixelStore;

}  // namespace

extern "C" {
GLuint __wrap_glGenLists(GLsizei range) { return range == 256 ? sNextBase : 0; }
void __wrap_glDeleteLists(GLuint list, GLsizei range) { sDeleted.emplace_back(list, range); }
void __wrap_glPixelStorei(GLenum name, GLint value) { sPixelStore.emplace_back(name, value); }
}

namespace {

struct BuildCase {
  const char* label;
  GLuint generated;  // what glGenLists hands out
  bool useFontFails;
  GLuint result;
  bool usesFont;
  std::vector<std::pair<GLuint, GLsizei>> deleted;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.label; }

class BuildFont : public ::testing::TestWithParam<BuildCase> {
 protected:
  void SetUp() override {
    scripted::Reset();
    sDeleted.clear();
    sPixelStore.clear();
  }
};

TEST_P(BuildFont, ReservesBuildsAndCleansUp) {
  const BuildCase& c = GetParam();
  sNextBase = c.generated;
  if (c.useFontFails) scripted::FailAgl("aglUseFont", AGL_BAD_VALUE);
  const GLuint result = BuildFontGL(nullptr, 3, 1, 9);
  EXPECT_EQ(c.result, result) << c.label << ": list base returned";
  // A failed build reports nothing: aglUseFont's error is left for the
  // caller's next test.
  EXPECT_EQ(aglGetError(), c.useFontFails ? static_cast<GLenum>(AGL_BAD_VALUE) : 0u)
      << c.label << ": the pending AGL error";
  const std::vector<std::string> expectedUse =
      c.usesFont ? std::vector<std::string>{"aglUseFont 3 1 9 0 256 " + std::to_string(c.generated)}
                 : std::vector<std::string>{};
  EXPECT_EQ(expectedUse, scripted::CallsNamed({"aglUseFont"}))
      << c.label << ": font number, face, size, first code, count, list base";
  EXPECT_EQ(c.deleted, sDeleted) << c.label << ": blocks deleted";
  const std::vector<std::pair<GLenum, GLint>> rowLengthZero = {{GL_UNPACK_ROW_LENGTH, 0}};
  EXPECT_EQ(rowLengthZero, sPixelStore) << c.label << ": pixel-store calls";
}

INSTANTIATE_TEST_SUITE_P(
    , BuildFont,
    ::testing::Values(BuildCase{"Built", 40, false, 40, true, {}},
                      BuildCase{"UseFontFails", 40, true, 0, true, {{40, 256}}},
                      BuildCase{"NoFreeNames", 0, false, 0, false, {}}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.label); });

TEST(DeleteFont, DeletesTheWholeBlockAndNothingForZero) {
  sDeleted.clear();
  DeleteFontGL(0);
  EXPECT_TRUE(sDeleted.empty()) << "list base 0";
  DeleteFontGL(300);
  EXPECT_EQ((std::vector<std::pair<GLuint, GLsizei>>{{300, 256}}), sDeleted);
}

}  // namespace
