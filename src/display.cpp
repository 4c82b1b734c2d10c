// Opening and closing the full-screen stereo display, and the program's
// error reporting: every message goes to DebugStr as one length-prefixed
// string.
#include "display.h"

#include <GL/glu.h>

#include <cstdio>

#include "aglString.h"
#include "app_state.h"
#include "render.h"

AGLContext SetupAGLFullScreen(GDHandle display, const SInt16* pDepth, const SInt16* pWidth,
                              const SInt16* pHeight) {
  GLint attrib[64] = {AGL_RGBA,       AGL_DOUBLEBUFFER, AGL_ACCELERATED, AGL_STEREO,
                      AGL_FULLSCREEN, AGL_PIXEL_SIZE,   *pDepth,         AGL_NONE};
  if (!aglIsAvailable()) {
    ReportError("OpenGL not installed");
    return nullptr;
  }
  const AGLDevice devices[1] = {display};
  AGLPixelFormat fmt = aglChoosePixelFormat(devices, 1, attrib);
  if (fmt == nullptr) {
    ReportError("Could not find valid pixel format");
    aglDebugStr();
    return nullptr;
  }
  AGLContext ctx = aglCreateContext(fmt, nullptr);
  if (ctx == nullptr) {
    ReportError("Could not create context");
    aglDebugStr();
    aglDestroyPixelFormat(fmt);
    return nullptr;
  }
  if (!aglSetFullScreen(ctx, *pWidth, *pHeight, 0, 0)) {
    ReportError("SetFullScreen failed");
    aglDebugStr();
    aglDestroyContext(ctx);
    aglDestroyPixelFormat(fmt);
    return nullptr;
  }
  if (!aglSetCurrentContext(ctx)) {
    ReportError("SetCurrentContext failed");
    aglDebugStr();
    // The display is switched by now: give it back before giving up.
    aglSetDrawable(ctx, nullptr);
    aglDestroyContext(ctx);
    aglDestroyPixelFormat(fmt);
    return nullptr;
  }
  aglDestroyPixelFormat(fmt);
  return ctx;
}

void CleanupAGL(AGLContext ctx) {
  aglSetDrawable(ctx, nullptr);
  aglSetCurrentContext(nullptr);
  aglDestroyContext(ctx);
}

void SetupGL(void) {
  SInt16 fNum = 0;
  ghTargetDevice = GetMainDevice();
  gaglContext = SetupAGLFullScreen(ghTargetDevice, &gBitsPerPixel, &gContextWidth, &gContextHeight);
  SetRect(&gRectPort, 0, 0, gContextWidth, gContextHeight);
  // The depth is read after the switch: it is the mode's, not the request.
  std::snprintf(gcstrMode, sizeof gcstrMode, "Stereo: %d x %d x %d", gContextWidth, gContextHeight,
                (**(**ghTargetDevice).gdPMap).pixelSize);
  if (gaglContext == nullptr) return;

  static const unsigned char kMonaco[] = "\x06Monaco";
  GetFNum(kMonaco, &fNum);
  gFontList = BuildFontGL(gaglContext, fNum, 0, 9);

  EventLoopRef loop = GetCurrentEventLoop();
  EventLoopTimerUPP timerUPP = GetTimerUPP();
  InstallEventLoopTimer(loop, 0.0, 0.0005, timerUPP, nullptr, &gTimer);
}

void CleanUpGL(void) {
  // The font's lists belong to the context, which is still current here.
  DeleteFontGL(gFontList);
  if (gaglContext != nullptr) CleanupAGL(gaglContext);
  gaglContext = nullptr;
}

void CToPStr(StringPtr outString, const char* inString) {
  int length = 0;
  while (length < 255 && inString[length] != '\0') {
    outString[length + 1] = static_cast<unsigned char>(inString[length]);
    ++length;
  }
  outString[0] = static_cast<unsigned char>(length);
}

void ReportError(const char* strError) {
  char errMsgCStr[256];
  Str255 strErr;
  // Longer texts are cut to the 255 characters a length byte can count.
  std::snprintf(errMsgCStr, sizeof errMsgCStr, "%s", strError);
  CToPStr(strErr, errMsgCStr);
  DebugStr(strErr);
}

GLenum aglDebugStr(void) {
  const GLenum err = aglGetError();
  if (err != AGL_NO_ERROR) ReportError(reinterpret_cast<const char*>(aglErrorString(err)));
  return err;
}

GLenum glDebugStr(void) {
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    const GLubyte* text = gluErrorString(err);
    if (text != nullptr) {
      ReportError(reinterpret_cast<const char*>(text));
    } else {
      char unknown[40];
      std::snprintf(unknown, sizeof unknown, "unknown OpenGL error 0x%04X", err);
      ReportError(unknown);
    }
  }
  return err;
}
