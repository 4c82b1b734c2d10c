// Frame-sequential output, for shutter glasses without a quad-buffer
// driver: each stereo frame is shown as two full-screen frames, the left
// eye's then the right eye's. Where the X server offers a refresh counter
// (GLX_OML_sync_control on its side, not only in the client library's
// list), the left eye always goes on an even count, so that a missed
// refresh shows one eye again instead of swapping the eyes for good; the
// missed refreshes are counted and said at the end. Elsewhere the order
// cannot be locked, which is said once at the start.
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>
#include <string>

#include "stereo/gl_stereo_outputs.h"

namespace {

// The display's own counter through GLX_OML_sync_control.
class GlxOmlCounter : public GlRefreshCounter {
 public:
  GlxOmlCounter(Display* dpy, GLXDrawable drawable, PFNGLXSWAPBUFFERSMSCOMLPROC swap,
                PFNGLXWAITFORSBCOMLPROC wait)
      : dpy_(dpy), drawable_(drawable), swap_(swap), wait_(wait) {}

  int64_t SwapOnParity(int parity, const std::function<void()>& /*swap*/) override {
    // Target 0 is always past: the swap goes on the next count of that
    // remainder modulo 2.
    const int64_t sbc = swap_(dpy_, drawable_, 0, 2, parity);
    int64_t ust = 0, msc = 0, done = 0;
    if (sbc < 0 || !wait_(dpy_, drawable_, sbc, &ust, &msc, &done)) return -1;
    return msc;
  }

 private:
  Display* dpy_;
  GLXDrawable drawable_;
  PFNGLXSWAPBUFFERSMSCOMLPROC swap_;
  PFNGLXWAITFORSBCOMLPROC wait_;
};

GlRefreshCounter* sInjected = nullptr;
GlRefreshCounter* sCounter = nullptr;  // the one in use; null: unlocked
GlxOmlCounter* sOwned = nullptr;
bool sStarted = false;
int64_t sLastCount = -1;
long sMissed = 0;

void GlSeqSay(std::string text) {
  if (text.back() != '.') text += '.';
  Str255 message;
  const size_t length = text.size() < 255 ? text.size() : 255;
  message[0] = static_cast<unsigned char>(length);
  std::memcpy(message + 1, text.data(), length);
  DebugStr(message);
}

bool GlHasWord(const char* list, const char* word) {
  if (!list) return false;
  const size_t n = std::strlen(word);
  for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The display's counter, or null with the reason it has none.
GlxOmlCounter* GlFindOmlCounter(std::string* why) {
  Display* dpy = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!dpy || !drawable) {
    *why = "no GLX drawable is current";
    return nullptr;
  }
  const char* kName = "GLX_OML_sync_control";
  if (!GlHasWord(glXQueryServerString(dpy, DefaultScreen(dpy), GLX_EXTENSIONS), kName)) {
    *why = "its X server offers no refresh counter, GLX_OML_sync_control";
    return nullptr;
  }
  const GLubyte* swapName = reinterpret_cast<const GLubyte*>("glXSwapBuffersMscOML");
  const GLubyte* waitName = reinterpret_cast<const GLubyte*>("glXWaitForSbcOML");
  auto swap = reinterpret_cast<PFNGLXSWAPBUFFERSMSCOMLPROC>(glXGetProcAddressARB(swapName));
  auto wait = reinterpret_cast<PFNGLXWAITFORSBCOMLPROC>(glXGetProcAddressARB(waitName));
  if (!GlHasWord(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), kName) || !swap || !wait) {
    *why = "the OpenGL library cannot use the X server's refresh counter";
    return nullptr;
  }
  return new GlxOmlCounter(dpy, drawable, swap, wait);
}

}  // namespace

void GlSeqSetRefreshCounter(GlRefreshCounter* counter) { sInjected = counter; }

long GlSeqMissedRefreshes(void) { return sMissed; }

bool GlSeqLocked(void) { return sCounter != nullptr; }

void GlSeqStart(void) {
  sStarted = true;
  delete sOwned;
  sOwned = nullptr;
  sLastCount = -1;
  sMissed = 0;
  std::string why;
  if (sInjected) {
    sCounter = sInjected;
  } else {
    sCounter = sOwned = GlFindOmlCounter(&why);
  }
  if (!sCounter)
    GlSeqSay("frame-sequential: the eye order cannot be locked on this display (" + why +
             "); it runs unlocked, and a missed refresh may swap the eyes");
}

void GlSeqPresent(GlEmuPair* pair, SDL_Window* window, int width, int height,
                  void (*checkFrame)(int eye)) {
  if (!sStarted) GlSeqStart();
  const auto plainSwap = [window] { SDL_GL_SwapWindow(window); };
  for (int eye = 0; eye < 2; ++eye) {
    GlEmuPresent(pair, eye == 0 ? kGlEmuLeftOnly : kGlEmuRightOnly, width, height);
    if (checkFrame) checkFrame(eye);
    if (!sCounter) {
      plainSwap();
      continue;
    }
    const int64_t count = sCounter->SwapOnParity(eye, plainSwap);
    // Each refresh between two frames showed the earlier one again.
    if (count >= 0 && sLastCount >= 0 && count > sLastCount + 1) sMissed += count - sLastCount - 1;
    if (count >= 0) sLastCount = count;
  }
}

void GlSeqEnd(void) {
  if (sCounter) {
    GlSeqSay("frame-sequential: " + std::to_string(sMissed) +
             (sMissed == 1 ? " refresh was" : " refreshes were") +
             " missed, each showing one eye again");
  }
  sCounter = nullptr;
  sStarted = false;
  delete sOwned;
  sOwned = nullptr;
}
