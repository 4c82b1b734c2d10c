// A font that cannot be loaded, with a family's name and a file's path
// longer than a message can hold beside each other and FreeType's words:
// fontconfig is given a font of its own (a copy of DejaVu Sans Mono in a
// folder of a long path, its family renamed at the scan), which is then
// spoilt, so that aglUseFont fails naming both. Each keeps to its share
// and the cause ends whole, with FreeType's words, within 255 bytes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "aglString.h"

namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kFamily =
    "A Family Whose Name Is Longer Than Any Message Can Show Beside Its Path";

class FontCause : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/stereotest-font-cause.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    sDir = dir;
    std::string folder = sDir;
    for (int i = 0; i < 4; ++i) {
      folder += "/a-folder-of-a-long-path-" + std::to_string(i);
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }
    sPath = folder + "/a-font-file-with-a-long-name.ttf";
    {
      std::ifstream in(kFont, std::ios::binary);
      ASSERT_TRUE(in) << kFont << " (fonts-dejavu-core) is needed";
      std::ofstream out(sPath, std::ios::binary);
      out << in.rdbuf();
    }
    const std::string config = sDir + "/fonts.conf";
    std::ofstream conf(config);
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "<dir>" << folder << "</dir>\n<cachedir>" << sDir << "/cache</cachedir>\n"
         << "<match target=\"scan\"><edit name=\"family\" mode=\"assign\" binding=\"strong\">"
         << "<string>" << kFamily << "</string></edit></match>\n</fontconfig>\n";
    conf.close();
    setenv("FONTCONFIG_FILE", config.c_str(), 1);

    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    sWindow = SDL_CreateWindow("font_cause_test", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
    ASSERT_NE(nullptr, sWindow) << SDL_GetError();
    sContext = SDL_GL_CreateContext(sWindow);
    ASSERT_NE(nullptr, sContext) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    if (sContext) SDL_GL_DeleteContext(sContext);
    if (sWindow) SDL_DestroyWindow(sWindow);
    SDL_Quit();
    if (!sDir.empty()) std::system(("rm -rf '" + sDir + "'").c_str());
  }

  static std::string sDir, sPath;
  static SDL_Window* sWindow;
  static SDL_GLContext sContext;
};

std::string FontCause::sDir, FontCause::sPath;
SDL_Window* FontCause::sWindow = nullptr;
SDL_GLContext FontCause::sContext = nullptr;

TEST_F(FontCause, EachLongValueKeepsToItsShareAndTheCauseEndsWhole) {
  ASSERT_GT(sPath.size(), 100u);
  unsigned char name[256];
  name[0] = static_cast<unsigned char>(kFamily.size());
  std::memcpy(name + 1, kFamily.data(), kFamily.size());
  SInt16 family = 0;
  GetFNum(name, &family);
  ASSERT_NE(family, 0) << "fontconfig did not find the renamed family";
  // Spoilt after fontconfig has listed it: FreeType cannot read it.
  std::ofstream(sPath, std::ios::trunc) << "not a font";

  char stand;
  AGLContext ctx = reinterpret_cast<AGLContext>(&stand);
  EXPECT_EQ(aglUseFont(ctx, family, 0, 9, 0, 256, 1000), GL_FALSE);
  const GLenum code = aglGetError();
  ASSERT_NE(code, static_cast<GLenum>(AGL_NO_ERROR));
  const std::string text = reinterpret_cast<const char*>(aglErrorString(code));
  EXPECT_LE(text.size(), 255u) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '.') << text;
  // Each value cut at 56 bytes, with its mark.
  EXPECT_NE(text.find("\"" + kFamily.substr(0, 56) + "\xE2\x80\xA6\""), std::string::npos) << text;
  EXPECT_NE(text.find(" from " + sPath.substr(0, 56) + "\xE2\x80\xA6: "), std::string::npos)
      << text;
  // FreeType's words, whole, at the end.
  EXPECT_NE(text.find(": unknown file format."), std::string::npos) << text;
}

}  // namespace
