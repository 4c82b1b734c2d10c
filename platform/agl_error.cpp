// The context layer's pending error and its texts.
#include <string>

#include "agl.h"
#include "sdl_shared.h"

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

}  // namespace

void AglRaiseError(GLenum code, const std::string& cause) {
  sPendingError = code;
  sLastError = code;
  sLastText = std::string(AglErrorName(code)) + ": " + cause;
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
