// Choosing the pixel format under Xvfb, whose Mesa offers no stereo visual:
// which environments give a format and what the error text then says. Each
// case runs in a fresh child process, since SDL picks its video driver once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agl.h"
#include "agl_test_support.h"
#include "platform_main.h"
#include "selected_tests.h"

namespace {

using support::EnvChanges;

// Child: chooses a format with the program's list (or a variant) and prints
// "format <0|1> code <n> text <text>".
int ChooseInChild(const char* variant) {
  struct Variant {
    const char* name;
    std::vector<GLint> attribs;
  };
  const Variant variants[] = {
      {"pixel-size-16", {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_STEREO, AGL_PIXEL_SIZE, 16, AGL_NONE}},
      {"pixel-size-24", {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_STEREO, AGL_PIXEL_SIZE, 24, AGL_NONE}},
      {"unknown-attribute", {AGL_RGBA, AGL_DOUBLEBUFFER, 12345, AGL_STEREO, AGL_NONE}},
  };
  const GLint* attribs = agltest::ProgramAttributes();
  for (const Variant& v : variants)
    if (std::strcmp(variant, v.name) == 0) attribs = v.attribs.data();
  GDHandle device = GetMainDevice();
  AGLPixelFormat format = aglChoosePixelFormat(&device, 1, attribs);
  const GLenum code = aglGetError();
  std::printf("format %d code %u text %s", format ? 1 : 0, code,
              reinterpret_cast<const char*>(aglErrorString(code)));
  if (format) aglDestroyPixelFormat(format);
  return 0;
}

struct ChooseCase {
  const char* name;
  const char* variant;
  EnvChanges env;
  bool format;
  GLenum code;
  std::vector<const char*> textHas;
};

void PrintTo(const ChooseCase& c, std::ostream* os) { *os << c.name; }

class ChooseTest : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseTest, GivesFormatOrNamesTheCause) {
  const ChooseCase& c = GetParam();
  const support::Result child = agltest::RunSelf({"--choose", c.variant}, c.env);
  ASSERT_EQ(child.status, 0) << "child output: " << child.out << child.err;
  const std::string expected =
      std::string("format ") + (c.format ? "1" : "0") + " code " + std::to_string(c.code) + " ";
  EXPECT_EQ(child.out.substr(0, expected.size()), expected)
      << "expected a result starting '" << expected << "', got '" << child.out << "'";
  for (const char* part : c.textHas)
    EXPECT_NE(child.out.find(part), std::string::npos)
        << "expected the text to contain '" << part << "', got '" << child.out << "'";
}

const char* const kUnset = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Environments, ChooseTest,
    ::testing::Values(ChooseCase{"NoEmulationNamesMissingStereoVisual",
                                 "program",
                                 {{"STEREO_EMULATION", kUnset}},
                                 false,
                                 AGL_BAD_PIXELFMT,
                                 {"quad-buffered stereo", "Couldn't find matching GLX visual",
                                  "emulate it", ": stereotest --output=side-by-side."}},
                      ChooseCase{"EmptyEmulationIsRealStereoOnly",
                                 "program",
                                 {{"STEREO_EMULATION", ""}},
                                 false,
                                 AGL_BAD_PIXELFMT,
                                 {"Couldn't find matching GLX visual"}},
                      ChooseCase{"UnknownEmulationOffersTheNearest",
                                 "program",
                                 {{"STEREO_EMULATION", "over-undr"}},
                                 false,
                                 AGL_BAD_VALUE,
                                 {"'over-undr'", "(did you mean over-under?)",
                                  "stereotest --help and man stereotest list the outputs"}},
                      ChooseCase{"EmptyDisplayNamesNoDisplay",
                                 "program",
                                 {{"DISPLAY", ""}, {"STEREO_EMULATION", "side-by-side"}},
                                 false,
                                 AGL_BAD_CONNECTION,
                                 {"no display could be opened: DISPLAY is not set", "set DISPLAY"}},
                      ChooseCase{"UnsetDisplayNamesNoDisplay",
                                 "program",
                                 {{"DISPLAY", kUnset}, {"STEREO_EMULATION", "side-by-side"}},
                                 false,
                                 AGL_BAD_CONNECTION,
                                 {"no display could be opened: DISPLAY is not set"}},
                      ChooseCase{
                          "UnreachableDisplayNamesNoDisplay",
                          "program",
                          {{"DISPLAY", ":987"}, {"STEREO_EMULATION", "left"}},
                          false,
                          AGL_BAD_CONNECTION,
                          {"no display could be opened: no X server answered at DISPLAY=:987"}},
                      ChooseCase{"SideBySideEmulationGivesFormat",
                                 "program",
                                 {{"STEREO_EMULATION", "side-by-side"}},
                                 true,
                                 AGL_NO_ERROR,
                                 {}},
                      ChooseCase{"RightEmulationWith24BitPixelsGivesFormat",
                                 "pixel-size-24",
                                 {{"STEREO_EMULATION", "right"}},
                                 true,
                                 AGL_NO_ERROR,
                                 {}},
                      ChooseCase{"PixelSize16IsBadValue",
                                 "pixel-size-16",
                                 {{"STEREO_EMULATION", "side-by-side"}},
                                 false,
                                 AGL_BAD_VALUE,
                                 {"AGL_PIXEL_SIZE 16"}},
                      ChooseCase{"UnknownAttributeIsBadAttribute",
                                 "unknown-attribute",
                                 {{"STEREO_EMULATION", "side-by-side"}},
                                 false,
                                 AGL_BAD_ATTRIBUTE,
                                 {"12345"}}),
    [](const ::testing::TestParamInfo<ChooseCase>& info) { return std::string(info.param.name); });

// On X11 SDL loads GLX's library from SDL_OPENGL_LIBRARY when set
// (SDL_VIDEO_GL_DRIVER names the EGL one, which GLX does not use).
TEST(AvailabilityTest, FollowsWhetherTheGlLibraryLoads) {
  struct {
    const char* library;
    const char* expected;
  } cases[] = {{nullptr, "available 1"}, {"/nonexistent/libGL-missing.so.1", "available 0"}};
  for (const auto& c : cases) {
    const support::Result child =
        agltest::RunSelf({"--available"}, {{"SDL_OPENGL_LIBRARY", c.library}});
    EXPECT_EQ(child.out, c.expected)
        << "with SDL_OPENGL_LIBRARY=" << (c.library ? c.library : "(unset)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--choose") == 0) return ChooseInChild(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--available") == 0) {
    std::printf("available %d", aglIsAvailable() ? 1 : 0);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return support::RunSelectedTests();
}
