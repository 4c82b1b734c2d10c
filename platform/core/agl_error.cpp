// The context layer's pending error and its texts, and how a value from
// outside the program is shown in them.
#include "core/agl_error.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

GLenum sPendingError = AGL_NO_ERROR;
// The last error raised and its cause; kept after aglGetError has cleared
// the pending code, since the text is asked for after the code.
GLenum sLastError = AGL_NO_ERROR;
std::string sLastText;

const char* AglErrorName(GLenum code) {
  switch (code) {
    case AGL_NO_ERROR:
      return "no error";
    case AGL_BAD_ATTRIBUTE:
      return "invalid pixel format attribute";
    case AGL_BAD_PROPERTY:
      return "invalid renderer property";
    case AGL_BAD_PIXELFMT:
      return "invalid pixel format";
    case AGL_BAD_RENDINFO:
      return "invalid renderer info";
    case AGL_BAD_CONTEXT:
      return "invalid context";
    case AGL_BAD_DRAWABLE:
      return "invalid drawable";
    case AGL_BAD_GDEV:
      return "invalid graphics device";
    case AGL_BAD_STATE:
      return "invalid context state";
    case AGL_BAD_VALUE:
      return "invalid numerical value";
    case AGL_BAD_MATCH:
      return "invalid share context";
    case AGL_BAD_ENUM:
      return "invalid enumerant";
    case AGL_BAD_OFFSCREEN:
      return "invalid offscreen drawable";
    case AGL_BAD_FULLSCREEN:
      return "invalid full-screen drawable";
    case AGL_BAD_WINDOW:
      return "invalid window";
    case AGL_BAD_POINTER:
      return "invalid pointer";
    case AGL_BAD_MODULE:
      return "invalid code module";
    case AGL_BAD_ALLOC:
      return "memory allocation failure";
    case AGL_BAD_CONNECTION:
      return "invalid connection to the window server";
    default:
      return "unknown error";
  }
}

// The length of the UTF-8 character at s (n bytes left), or 0 when the
// bytes there are not one: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate or a code beyond U+10FFFF.
size_t Utf8Length(const unsigned char* s, size_t n, unsigned* code) {
  size_t length = 0;
  unsigned value = 0, least = 0;
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2, value = s[0] & 0x1Fu, least = 0x80;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3, value = s[0] & 0x0Fu, least = 0x800;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4, value = s[0] & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Characters that are valid UTF-8 but steer a terminal or the order in
// which it shows the line: the C1 controls, the line and paragraph
// separators and the bidirectional marks and overrides.
bool IsSteeringCharacter(unsigned code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string CoreShowValue(const char* value) {
  // Counted in bytes, not characters: a value keeps to its share of the 255
  // that a message may hold, whatever script it is written in.
  return CoreShowValue(value, 64);
}

std::string CoreShowValue(const char* value, size_t kLimit) {
  std::string shown;
  if (value == nullptr) return shown;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(value);
  const size_t n = std::strlen(value);
  for (size_t i = 0; i < n;) {
    std::string piece;
    size_t length = 1;
    unsigned code = 0;
    if (s[i] >= 0x20 && s[i] < 0x7F && s[i] != '\\') {
      piece.assign(1, static_cast<char>(s[i]));
    } else if (s[i] >= 0x80 && (length = Utf8Length(s + i, n - i, &code)) != 0 &&
               !IsSteeringCharacter(code)) {
      piece.assign(value + i, length);
    } else {
      // Each byte of a control, of a steering character or of what is not
      // UTF-8 shows as its code; so does the backslash, so that an escape
      // written in the value cannot pass for one made here.
      if (length == 0) length = 1;
      for (size_t k = 0; k < length; ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", s[i + k]);
        piece += hex;
      }
    }
    if (shown.size() + piece.size() > kLimit) return shown + "\xE2\x80\xA6";  // …
    shown += piece;
    i += length;
  }
  return shown;
}

void CoreRaiseError(GLenum code, const std::string& cause) {
  sPendingError = code;
  sLastError = code;
  sLastText = std::string(AglErrorName(code)) + ": " + cause;
  // Every cause reads as a sentence, also one put together from parts.
  if (!cause.empty() && cause.back() != '.') sLastText += '.';
}

size_t CoreCauseRoom(GLenum code) { return 255 - std::strlen(AglErrorName(code)) - 3; }

std::string CoreJoinWithin(const std::vector<std::string>& items, size_t room) {
  std::string all;
  for (size_t i = 0; i < items.size(); ++i) all += (i ? ", " : "") + items[i];
  if (all.size() <= room) return all;
  // As many as leave room for the count of the others after them (each
  // step made sure that the count after the items before it fits).
  const auto more = [&items](size_t taken) {
    return ", and " + std::to_string(items.size() - taken) + " more";
  };
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string longer = text + (i ? ", " : "") + items[i];
    if (longer.size() + more(i + 1).size() > room)
      return i ? text + more(i) : std::to_string(items.size()) + " in all";
    text = longer;
  }
  return text;
}

AglFailure CoreFail(GLenum code, const std::string& cause) {
  CoreRaiseError(code, cause);
  return AglFailure();
}

GLenum aglGetError(void) {
  const GLenum code = sPendingError;
  sPendingError = AGL_NO_ERROR;
  return code;
}

const GLubyte* aglErrorString(GLenum code) {
  if (code == sLastError && code != AGL_NO_ERROR && !sLastText.empty())
    return reinterpret_cast<const GLubyte*>(sLastText.c_str());
  return reinterpret_cast<const GLubyte*>(AglErrorName(code));
}

bool CoreListHasWord(const char* list, const char* word) {
  if (!list) return false;
  const size_t n = std::strlen(word);
  for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}
