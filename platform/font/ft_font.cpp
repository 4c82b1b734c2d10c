// Font numbers and bitmap-font display lists: GetFNum over fontconfig and
// aglUseFont over FreeType.
//
// A family number is an index (from 1) into this file's registry of families
// that fontconfig has resolved; it lasts for the process. Glyphs are rendered
// one bit deep, hinted for monochrome output, with the size in points taken
// as pixels (72 dpi). Character codes are ISO 8859-1, which is Unicode for
// 0-255. Left out: kerning, vertical layout, and every style bit but bold
// and italic (underline, outline, shadow, condense and extend are ignored);
// a family without a bold or italic face is drawn plain rather than
// emboldened or slanted by hand.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/agl_error.h"
#include "font/font.h"
#include "toolbox.h"

namespace {

enum { kStyleBold = 1, kStyleItalic = 2, kStyleVariants = 4 };

struct FontFile {
  std::string path;
  int index = 0;  // the face inside a collection file
};

struct FontFamily {
  std::string name;                // fontconfig's name of the family
  FontFile files[kStyleVariants];  // by (face & bold) | (face & italic)
};

struct FcConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
typedef std::unique_ptr<FcConfig, FcConfigDeleter> FcConfigPtr;
typedef std::unique_ptr<FcPattern, FcPatternDeleter> FcPatternPtr;
typedef std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter> FtLibraryPtr;
typedef std::unique_ptr<FT_FaceRec_, FtFaceDeleter> FtFacePtr;

// FreeType is built here without its own error texts (FT_Error_String gives
// NULL), so they come from its error list.
const char* FtErrorMessage(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERRORDEF(e, v, s) \
  case v:                    \
    return s;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
  return nullptr;
}

std::string FtErrorText(FT_Error error) {
  const char* message = FtErrorMessage(error);
  return message != nullptr ? message : "FreeType error " + std::to_string(error);
}

bool FcHasFamily(FcPattern* font, const char* family) {
  FcChar8* value = nullptr;
  for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &value) == FcResultMatch; ++n)
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  return false;
}

// fontconfig's best font for the family in the face, or none. With
// monospaced set, any monospaced family will do.
FcPatternPtr FcMatchFace(FcConfig* config, const char* family, Style face, bool monospaced) {
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      (face & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      (face & kStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (monospaced) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  // Glyphs are rendered at any size, so outline fonts are preferred.
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternPtr font(FcFontMatch(config, pattern.get(), &result));
  if (!font || result != FcResultMatch) return nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font.get(), FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  return font;
}

FontFile FcFontFile(FcPattern* font) {
  FontFile file;
  FcChar8* path = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch)
    file.path = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &file.index) != FcResultMatch) file.index = 0;
  return file;
}

// The file that FONTCONFIG_FILE names as fontconfig finds it: a path from
// /, from ~, or in a folder of FONTCONFIG_PATH or the system's; "" where
// it is unset or names nothing that exists (fontconfig then says so itself
// and goes on with no configuration).
std::string FcNamedConfigFile(const char* named) {
  if (named == nullptr || *named == 0) return "";
  struct stat info;
  if (named[0] == '/') return named;
  if (named[0] == '~' && named[1] == '/') {
    const char* home = SDL_getenv("HOME");
    return home ? std::string(home) + (named + 1) : "";
  }
  std::string folders = SDL_getenv("FONTCONFIG_PATH") ? SDL_getenv("FONTCONFIG_PATH") : "";
  folders += ":/etc/fonts";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string path = folders.substr(start, end - start) + "/" + named;
    if (end > start && stat(path.c_str(), &info) == 0) return path;
    start = end + 1;
  }
  return "";
}

// fontconfig reads its configuration file to the end: one that never ends
// (FONTCONFIG_FILE=/dev/zero) or never opens (a FIFO without a writer)
// would hang the program full screen. Only a regular file, or a folder of
// them (which fontconfig reads as such), is handed to it.
std::string FcConfigRefusal() {
  const char* named = SDL_getenv("FONTCONFIG_FILE");
  const std::string path = FcNamedConfigFile(named);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) ||
      S_ISDIR(info.st_mode))
    return "";
  return "FONTCONFIG_FILE is '" + CoreShowValue(named) +
         "', which is not a regular file: fontconfig was not asked (unset it, or name a "
         "fonts.conf)";
}

// fontconfig's configuration as read (null where it could not be), or
// why it was not asked.
struct FcRead {
  std::string refusal;
  FcConfigPtr config;
};

FcRead FcReadConfig() {
  FcRead read;
  read.refusal = FcConfigRefusal();
  if (read.refusal.empty()) read.config.reset(FcInitLoadConfigAndFonts());
  return read;
}

// What the font folder keeps, in one place.
struct FontState {
  // The families looked up, each by its font number less one.
  std::vector<FontFamily> families;
  // The last name GetFNum found nothing for, however it was asked; the
  // font number it gave, 0, tells no more.
  std::string nameNotFound;
  bool notFound = false;
  // Why no font was looked for at all, where fontconfig could not be asked.
  std::string notLookedFor;
  // The one read ahead (FontPrepareConfig) and not taken yet.
  std::future<FcRead> readAhead;
};

FontState& Fonts() {
  static FontState state;
  return state;
}

// The family of that name with a file for each style, or the best
// monospaced family where the system has none of that name. False when
// fontconfig finds no font at all or cannot be asked (Fonts().notLookedFor).
bool FcFindFamily(const std::string& name, FontFamily* family) {
  FcRead read = Fonts().readAhead.valid() ? Fonts().readAhead.get() : FcReadConfig();
  Fonts().notLookedFor = read.refusal;
  if (!Fonts().notLookedFor.empty()) return false;
  const FcConfigPtr config = std::move(read.config);
  if (!config) return false;
  // fontconfig always offers some font; only one of the family asked for
  // counts as that family.
  FcPatternPtr plain = FcMatchFace(config.get(), name.c_str(), 0, false);
  if (!plain || !FcHasFamily(plain.get(), name.c_str()))
    plain = FcMatchFace(config.get(), "monospace", 0, true);
  if (!plain) return false;
  FcChar8* resolved = nullptr;
  if (FcPatternGetString(plain.get(), FC_FAMILY, 0, &resolved) != FcResultMatch) return false;
  family->name = reinterpret_cast<const char*>(resolved);
  family->files[0] = FcFontFile(plain.get());
  for (int face = 1; face < kStyleVariants; ++face) {
    FcPatternPtr styled = FcMatchFace(config.get(), family->name.c_str(), face, false);
    family->files[face] = styled && FcHasFamily(styled.get(), family->name.c_str())
                              ? FcFontFile(styled.get())
                              : family->files[0];
  }
  return true;
}

bool FtIsControlCode(GLint code) { return code < 32 || (code >= 127 && code < 160); }

// Compiles into the open list the glyph of code as a bitmap drawn with its
// bearings and followed by its advance. A control code or one the font has
// no glyph for compiles nothing, so its list neither draws nor moves.
// scratch holds the bitmap rows between calls.
FT_Error FtRenderGlyph(FT_Library library, FT_Face face, GLint code,
                       std::vector<GLubyte>* scratch) {
  if (FtIsControlCode(code)) return 0;
  const FT_UInt glyphIndex = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (glyphIndex == 0) return 0;
  FT_Error error = FT_Load_Glyph(face, glyphIndex, FT_LOAD_TARGET_MONO);
  if (error) return error;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    if (error) return error;
  }
  // One byte a pixel whatever the font stored (an embedded bitmap may be
  // grey), then packed to one bit a pixel, most significant bit first.
  FT_Bitmap levels;
  FT_Bitmap_Init(&levels);
  error = FT_Bitmap_Convert(library, &slot->bitmap, &levels, 1);
  if (error) {
    FT_Bitmap_Done(library, &levels);
    return error;
  }
  const unsigned width = levels.width;
  const unsigned rows = levels.rows;
  const unsigned rowBytes = (width + 7) / 8;
  scratch->assign(static_cast<size_t>(rowBytes) * rows + 1, 0);
  const int pitch = levels.pitch;
  // An upward-flowing bitmap starts with its bottom row.
  const unsigned char* top =
      pitch >= 0 ? levels.buffer : levels.buffer + static_cast<ptrdiff_t>(-pitch) * (rows - 1);
  const unsigned threshold = levels.num_grays > 1 ? (levels.num_grays + 1u) / 2u : 1u;
  for (unsigned r = 0; r < rows; ++r) {
    const unsigned char* in = top + static_cast<ptrdiff_t>(pitch) * r;
    // GL's first bitmap row is the bottom one.
    GLubyte* out = scratch->data() + static_cast<size_t>(rowBytes) * (rows - 1 - r);
    for (unsigned x = 0; x < width; ++x)
      if (in[x] >= threshold) out[x / 8] |= static_cast<GLubyte>(0x80u >> (x % 8));
  }
  FT_Bitmap_Done(library, &levels);
  // The origin sits bitmap_left pixels right of the bitmap's left edge and
  // bitmap_top pixels above its top row, counted here from the bottom row.
  glBitmap(static_cast<GLsizei>(width), static_cast<GLsizei>(rows),
           static_cast<GLfloat>(-slot->bitmap_left),
           static_cast<GLfloat>(static_cast<int>(rows) - slot->bitmap_top),
           static_cast<GLfloat>(slot->advance.x) / 64.0f,
           static_cast<GLfloat>(slot->advance.y) / 64.0f, scratch->data());
  return 0;
}

// A family's name or a file's path as a cause shows it: a cause names
// both, with FreeType's words after them, so each keeps to 56 bytes, and
// the whole stays within a message's 255.
std::string FtShown(const std::string& value) { return CoreShowValue(value.c_str(), 56); }

}  // namespace

void FontPrepareConfig(void) {
  rlimit space;
  if (Fonts().readAhead.valid() || getrlimit(RLIMIT_AS, &space) != 0 ||
      space.rlim_cur != RLIM_INFINITY)
    return;
  try {
    Fonts().readAhead = std::async(std::launch::async, FcReadConfig);
  } catch (const std::system_error&) {
    // Read where it is needed, as without.
  }
}

void GetFNum(ConstStr255Param name, SInt16* familyID) {
  if (familyID == nullptr) return;
  *familyID = 0;
  const std::string wanted =
      name != nullptr ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : "";
  FontFamily family;
  if (!FcFindFamily(wanted, &family)) {
    Fonts().nameNotFound = wanted;
    Fonts().notFound = true;
    return;
  }
  // Asking again, or by another name for the same family, gives the same
  // number.
  for (size_t i = 0; i < Fonts().families.size(); ++i) {
    if (Fonts().families[i].name == family.name &&
        Fonts().families[i].files[0].path == family.files[0].path) {
      *familyID = static_cast<SInt16>(i + 1);
      return;
    }
  }
  if (Fonts().families.size() >= 0x7FFF) return;
  Fonts().families.push_back(family);
  *familyID = static_cast<SInt16>(Fonts().families.size());
}

GLboolean aglUseFont(AGLContext ctx, GLint fontID, Style face, GLint size, GLint first, GLint count,
                     GLint base) {
  // The lists go into the current GL context, which the caller has made
  // ctx's; without one every GL call below would be lost.
  if (ctx == nullptr || SDL_GL_GetCurrentContext() == nullptr)
    return CoreFail(AGL_BAD_CONTEXT, "aglUseFont: no current OpenGL context to build the font in");
  if (fontID == 0 && Fonts().notFound && !Fonts().notLookedFor.empty())
    return CoreFail(AGL_BAD_VALUE,
                    "aglUseFont: font number 0 names no font family: " + Fonts().notLookedFor);
  if (fontID == 0 && Fonts().notFound)
    return CoreFail(AGL_BAD_VALUE,
                    "aglUseFont: font number 0 names no font family: fontconfig "
                    "found neither \"" +
                        CoreShowValue(Fonts().nameNotFound.c_str()) +
                        "\" nor any monospaced font; install one (as "
                        "fonts-dejavu-core)");
  if (fontID < 1 || static_cast<size_t>(fontID) > Fonts().families.size())
    return CoreFail(AGL_BAD_VALUE,
                    "aglUseFont: font number " + std::to_string(fontID) + " names no font family");
  if (size < 1 || first < 0 || count < 0 || base < 1)
    return CoreFail(AGL_BAD_VALUE, "aglUseFont: size " + std::to_string(size) + ", first code " +
                                       std::to_string(first) + ", count " + std::to_string(count) +
                                       ", list base " + std::to_string(base) + " out of range");
  const FontFamily& family = Fonts().families[static_cast<size_t>(fontID - 1)];
  const FontFile& file = family.files[face & (kStyleBold | kStyleItalic)];

  FT_Library rawLibrary = nullptr;
  FT_Error error = FT_Init_FreeType(&rawLibrary);
  if (error)
    return CoreFail(AGL_BAD_ALLOC, "aglUseFont: FreeType cannot start: " + FtErrorText(error));
  FtLibraryPtr library(rawLibrary);
  FT_Face rawFace = nullptr;
  error = FT_New_Face(library.get(), file.path.c_str(), file.index, &rawFace);
  if (error)
    return CoreFail(AGL_BAD_VALUE, "aglUseFont: cannot load font \"" + FtShown(family.name) +
                                       "\" from " + FtShown(file.path) + ": " + FtErrorText(error));
  FtFacePtr ftFace(rawFace);
  // At 72 dpi a point is a pixel: size 9 is a 9-pixel em.
  error = FT_Set_Char_Size(ftFace.get(), 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72);
  if (error)
    return CoreFail(AGL_BAD_VALUE, "aglUseFont: font \"" + FtShown(family.name) + "\" (" +
                                       FtShown(file.path) + ") has no size " +
                                       std::to_string(size) + ": " + FtErrorText(error));

  // Bitmap data is unpacked when a list is compiled, so the caller's pixel
  // store would shape the glyphs: rows here are byte-aligned and tightly
  // packed, most significant bit first.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  std::vector<GLubyte> scratch;
  GLboolean built = GL_TRUE;
  for (GLint i = 0; i < count; ++i) {
    const GLint code = first + i;
    glNewList(static_cast<GLuint>(base + i), GL_COMPILE);
    error = FtRenderGlyph(library.get(), ftFace.get(), code, &scratch);
    glEndList();
    if (error) {
      CoreRaiseError(AGL_BAD_VALUE, "aglUseFont: font \"" + FtShown(family.name) + "\" (" +
                                        FtShown(file.path) + ") cannot render character code " +
                                        std::to_string(code) + ": " + FtErrorText(error));
      built = GL_FALSE;
      break;
    }
  }
  glPopClientAttrib();
  return built;
}
