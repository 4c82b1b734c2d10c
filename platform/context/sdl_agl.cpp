// The OpenGL context layer over SDL2: choosing a stereo pixel format, the
// full-screen context, the current context and presentation.
//
// A pixel format is an SDL window made hidden with the requested GL
// attributes and checked with a probe context; the first context made from
// it takes that window. With STEREO_EMULATION set the context is a mono one
// with an emulated stereo pair (outputs/gl_stereo_emulation.cpp). Only
// full-screen drawables are offered; a full-screen context holds a display
// session (display/display_session.h), which takes the display and gives
// it back. The run options (options/), the self-check's run (check/), the
// display's modes (display/), font lists (font/) and the error texts
// (core/agl_error.cpp) live elsewhere.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agl.h"
#include "check/check.h"
#include "context/context.h"
#include "context/gl_attributes.h"
#include "display/display.h"
#include "display/display_session.h"
#include "display/full_screen.h"
#include "font/font.h"
#include "ghostbust/ghostbust.h"
#include "options/options.h"
#include "toolbox/video.h"
#include "wall/wall.h"
#include "x11/x11.h"

struct OpaqueAGLPixelFormat {
  SdlGlRequest request;
  // Made and checked by the choice; handed to the first context.
  SDL_Window* window;
  // The context the choice checked the format with, on that window; handed
  // with it to the first context made without sharing, which is then not
  // made a second time.
  SDL_GLContext probe;
  // The run's options as the choice read them: handed to each context made
  // from the format, which hands them on to what uses them.
  PlatformOptions options;
};

struct OpaqueAGLContext {
  SdlGlRequest request;
  SDL_Window* window;
  SDL_GLContext gl;
  GlEmuPair* pair;  // emulated contexts only, made when first current
  // The drawable's size when the context was last made current by the
  // layer's user; 0 before the first time.
  int drawableWidth;
  int drawableHeight;
  // The window's size as OpenGL last took it.
  int knownWidth;
  int knownHeight;
  // The eye images' size where it is not the drawable's (frame packing);
  // 0 otherwise.
  int eyeWidth;
  int eyeHeight;
  // Whether the presentation's timing has started (at the first swap).
  bool timed = false;
  // Made with a real stereo visual: quad-buffered stereo can be had again
  // after an emulated output (ContextChangeOutput).
  bool realStereo = false;
  // The display while the context is full screen (aglSetFullScreen), until
  // aglSetDrawable(NULL) or aglDestroyContext gives it back.
  std::unique_ptr<DisplaySession> session = nullptr;
  // --ghostbust's pass's objects, this context's own.
  GlGhostObjects ghost{};
  // Frame-sequential output's presentation, this context's own.
  GlSeqPresentation sequence{};
  // The run's options as its pixel format's choice read them, the one copy
  // that the presenters, the check and the display's take are handed (the
  // eyes' flips, the checked frame, the take's options).
  PlatformOptions options{};
};

namespace {

// What is current in the layer, in one place: the context made current
// (aglSetCurrentContext) and the context whose session holds the display,
// and through them their windows, pairs and sessions. The folders below
// are handed only what their own work needs, from here alone: the toolbox
// asks for the window that its clicks, focus and exposes belong to
// (ContextShownWindow, its hook), the emulated pair's wrapped GL calls for the
// pair that the program's draws are routed to (ContextRoutedPair):
// SdlMakeCurrent routes them to the pair of the context it makes current,
// and to none while a probe or a context being made is current.
struct Context {
  AGLContext current = nullptr;
  AGLContext shown = nullptr;
  GlEmuPair* routed = nullptr;
  void Show(AGLContext ctx) { shown = ctx; }
  // Routes the draws to pair (null: to GL as they are), its framebuffer bound.
  void Route(GlEmuPair* pair) {
    routed = pair;
    OutputEmuActivate(pair);
  }
};

Context sContext;

// The size of the context's eye images: its drawable's unless set apart.
void SdlEyeSize(AGLContext ctx, int* width, int* height) {
  SDL_GL_GetDrawableSize(ctx->window, width, height);
  if (ctx->eyeWidth > 0) {
    *width = ctx->eyeWidth;
    *height = ctx->eyeHeight;
  }
}

// The way on where the display has no quad-buffered stereo: an emulated
// output, named by the command that shows it on this display.
std::string SdlEmulationHint() {
  const Output* sideBySide = OutputNamed("side-by-side");
  const SdlModeAdvice advice = DisplayAdviseMode(sideBySide, -1);
  const std::string command = DisplayCommandThatWorks(sideBySide, -1);
  if (advice.why.empty()) return "emulate it (stereotest --help lists the ways): " + command;
  return "emulate it at the desktop's mode or with --window (" + advice.why + "): " + command;
}

// cause, then SDL's words in brackets where they fit beside the hint
// after them within the message's bounds, then the hint.
std::string SdlCauseWithHint(GLenum code, const std::string& cause, const std::string& sdl,
                             const std::string& hint) {
  const std::string said = cause + " (SDL: " + sdl + ")";
  const std::string tail = hint.empty() ? "" : "; " + hint;
  return (said.size() + tail.size() <= CoreCauseRoom(code) ? said : cause) + tail;
}

// Where the window's top-left pixel is on the monitor it shows on (the one
// under its centre), from whose top-left the rows, columns and cells of the
// emulated outputs count their parity: a passive monitor's polarising rows
// are fixed on its glass, so the picture follows a window as it moves. A
// full-screen window covers its monitor from the top-left: 0, 0.
void SdlScreenOrigin(AGLContext ctx, int width, int height, int* x, int* y) {
  *x = *y = 0;
  if (!OptionsCommandLine().window || !X11WindowOnRoot(ctx->window, x, y)) return;
  const SDL_Rect area = {*x, *y, width, height};
  SDL_Rect monitor = {0, 0, 0, 0};
  const int display = SDL_GetRectDisplayIndex(&area);
  if (display < 0 || SDL_GetDisplayBounds(display, &monitor) != 0) return;
  *x -= monitor.x;
  *y -= monitor.y;
}

// Checks both back buffers of the frame about to be presented, prints one
// line per eye and asks the program to quit.
void SdlRunCheck(AGLContext ctx) {
  int width = 0, height = 0;
  SdlEyeSize(ctx, &width, &height);
  // Real stereo's back buffers are mirrored before the check, the pair's
  // only as presented.
  static const int kAsDrawn[2] = {0, 0};
  CheckBothEyes(width, height, ctx->pair == nullptr ? ctx->options.flip : kAsDrawn);
  ToolboxPostQuitEvent();
}

bool SdlParseAttributes(const GLint* attribs, SdlGlRequest* request) {
  bool rgba = false;
  if (!attribs) return CoreFail(AGL_BAD_POINTER, "the attribute list is missing");
  for (const GLint* a = attribs; *a != AGL_NONE; ++a) {
    switch (*a) {
      case AGL_RGBA:
        rgba = true;
        break;
      case AGL_DOUBLEBUFFER:
        request->doubleBuffer = true;
        break;
      case AGL_ACCELERATED:
        request->accelerated = true;
        break;
      case AGL_STEREO:
        request->stereo = true;
        break;
      case AGL_FULLSCREEN:
        break;  // the only kind of drawable there is
      case AGL_PIXEL_SIZE: {
        // 32 is 8 bits of each colour in a 32-bit pixel, whose other 8 bits
        // drivers offer as alpha or leave unused; 24 is the same colour in
        // a packed pixel. Either way 8 bits a colour channel are asked for.
        const GLint size = *++a;
        if (size == 32 || size == 24) {
          request->colourBits = 8;
        } else {
          return CoreFail(AGL_BAD_VALUE, "AGL_PIXEL_SIZE " + std::to_string(size) +
                                             " is not offered (32 or 24 bits a pixel)");
        }
        break;
      }
      default: {
        return CoreFail(AGL_BAD_ATTRIBUTE,
                        "attribute " + std::to_string(*a) + " is not known to this layer");
      }
    }
  }
  if (!rgba)
    return CoreFail(AGL_BAD_PIXELFMT, "only RGBA formats are offered (AGL_RGBA is missing)");
  return true;
}

void SdlApplyGlAttributes(const SdlGlRequest& request) {
  SDL_GL_ResetAttributes();
  for (const SdlGlAttribute& a : ContextGlAttributesFor(request))
    SDL_GL_SetAttribute(a.attribute, a.value);
}

std::string SdlVisualWanted(const SdlGlRequest& request) {
  std::string text = request.doubleBuffer ? "double-buffered " : "single-buffered ";
  if (request.stereo && !request.emulation) text += "quad-buffered stereo ";
  return text + "visual with " + std::to_string(request.colourBits) + "-bit colour";
}

SDL_Window* SdlCreateFormatWindow(const SdlGlRequest& request, std::string* why) {
  SdlApplyGlAttributes(request);
  SDL_DisplayMode mode;
  int width = 640, height = 480;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
    width = mode.w;
    height = mode.h;
  }
  SDL_ClearError();
  SDL_Window* window =
      SDL_CreateWindow("stereotest", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    // Without stereo the visual missing is said in full; with it, stereo
    // is what it lacks, and the hint needs the room.
    const bool stereo = request.stereo && !request.emulation;
    *why = SdlCauseWithHint(
        AGL_BAD_PIXELFMT,
        "the display has no " +
            (stereo ? std::string("quad-buffered stereo visual") : SdlVisualWanted(request)),
        DisplaySdlError(), stereo ? SdlEmulationHint() : "");
  }
  return window;
}

// SDL's context creation makes the context current on the window at its
// first size, so GL's first-use viewport and scissor box are set here, when
// the context is first made current for drawing. Mesa's software rasteriser
// keeps drawing into window buffers of the old size after a resize (here: a
// mode switch) until the next buffer swap, so a new size costs one swap.
void SdlFollowDrawable(AGLContext ctx, int width, int height) {
  if (ctx->drawableWidth == 0 && ctx->drawableHeight == 0) {
    int eyeWidth = width, eyeHeight = height;
    if (ctx->eyeWidth > 0) eyeWidth = ctx->eyeWidth, eyeHeight = ctx->eyeHeight;
    glViewport(0, 0, eyeWidth, eyeHeight);
    glScissor(0, 0, eyeWidth, eyeHeight);
  }
  if (ctx->knownWidth != width || ctx->knownHeight != height) SDL_GL_SwapWindow(ctx->window);
  ctx->drawableWidth = ctx->knownWidth = width;
  ctx->drawableHeight = ctx->knownHeight = height;
}

// Makes ctx current (null: none) and, for an emulated context, binds its
// pair, made or resized to the drawable's size.
bool SdlMakeCurrent(AGLContext ctx, std::string* why) {
  if (!ctx) {
    sContext.Route(nullptr);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    return true;
  }
  SDL_ClearError();
  if (SDL_GL_MakeCurrent(ctx->window, ctx->gl) != 0) {
    sContext.Route(nullptr);
    if (why) *why = "the context could not be made current (SDL: " + DisplaySdlError() + ")";
    return false;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(ctx->window, &width, &height);
  SdlFollowDrawable(ctx, width, height);
  if (!ctx->request.emulation) {
    sContext.Route(nullptr);
    return true;
  }
  std::string cause;
  SdlEyeSize(ctx, &width, &height);
  if (!ctx->pair) {
    ctx->pair = OutputEmuCreatePair(width, height, ctx->request.emulation, &cause);
  } else if (!OutputEmuResizePair(ctx->pair, width, height, &cause)) {
    OutputEmuDestroyPair(ctx->pair);
    ctx->pair = nullptr;
  }
  if (!ctx->pair) {
    sContext.Route(nullptr);
    const std::string memory = CoreMemoryLimitCause();
    if (why) *why = memory.empty() ? cause : memory;
    return false;
  }
  sContext.Route(ctx->pair);
  return true;
}

// What the current context, probe, says it has. Each value starts out as
// one no context can have, so that a query that does not answer (an
// indirect or broken context) shows as such rather than as a count.
SdlGlObtained SdlReadObtained(SDL_GLContext probe, bool answers) {
  SdlGlObtained got;
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  GLboolean stereo = 2, doubleBuffer = 2;
  GLint bits[4] = {-1, -1, -1, -1};
  glGetBooleanv(GL_STEREO, &stereo);
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
  got.readable = answers && SDL_GL_GetCurrentContext() == probe && glGetError() == GL_NO_ERROR &&
                 stereo <= 1 && doubleBuffer <= 1;
  got.stereo = stereo == GL_TRUE;
  got.doubleBuffer = doubleBuffer == GL_TRUE;
  got.red = bits[0];
  got.green = bits[1];
  got.blue = bits[2];
  got.alpha = bits[3];
  return got;
}

// Opens a context on the format's window and checks that it has what was
// asked for; no stereo visual is the usual failure. A context that has it
// is kept in *kept.
bool SdlProbeFormat(SDL_Window* window, const SdlGlRequest& request, std::string* why,
                    SDL_GLContext* kept) {
  sContext.Route(nullptr);
  SDL_ClearError();
  SDL_GLContext probe = SDL_GL_CreateContext(window);
  if (!probe) {
    *why = "no OpenGL context could be made for the " + SdlVisualWanted(request) +
           " (SDL: " + DisplaySdlError() + ")";
    SdlMakeCurrent(sContext.current, nullptr);
    return false;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  bool ok = ContextCheckObtained(request, SdlReadObtained(probe, version != nullptr), why);
  if (ok && request.emulation) {
    std::string cause;
    if (!OutputEmuSupported(&cause)) {
      ok = false;
      *why = "emulated stereo needs framebuffer objects with two colour buffers: " + cause +
             " (OpenGL " + (version ? CoreShowValue(version) : "of unknown version") + ")";
    }
  }
  if (ok)
    *kept = probe;
  else
    SDL_GL_DeleteContext(probe);
  SdlMakeCurrent(sContext.current, nullptr);
  return ok;
}

// What is left of room for a list between head and tail.
size_t SdlRoomLeft(size_t room, const std::string& head, const std::string& tail) {
  return head.size() + tail.size() < room ? room - head.size() - tail.size() : 0;
}

// Why a mode of an output's own (frame packing's packed frames, a full-size
// pair's frame of width x height) cannot be had, need giving the sentence
// and, for an output's name, the xrandr lines that add the mode to it;
// then what works: those lines for the screen's own output where it can
// take the mode, else why not and the command that shows instead.
std::string SdlNoModeOfItsOwn(const std::function<std::string(const std::string&)>& need,
                              int display, int width, int height, const Output* instead) {
  X11ScreenFacts facts;
  X11ReadScreenFacts(display, &facts);
  const bool fixed =
      facts.maxWidth > 0 && facts.maxWidth == facts.width && facts.maxHeight == facts.height;
  const bool fits =
      !fixed && (facts.maxWidth <= 0 || (width <= facts.maxWidth && height <= facts.maxHeight));
  if (!facts.xwayland && fits && !facts.name.empty()) {
    const std::string lines = need(CoreShowValue(facts.name.c_str()));
    // A name too long for the message stands as the word OUTPUT.
    return lines.size() <= CoreCauseRoom(AGL_BAD_FULLSCREEN) ? lines : need("OUTPUT");
  }
  const std::string why = facts.xwayland       ? "Xwayland switches no modes"
                          : facts.name.empty() ? "without XRandR 1.2 none can be added"
                          : fixed ? "the screen has one size, " + std::to_string(facts.width) +
                                        "x" + std::to_string(facts.height)
                                  : "the screen can be at most " + std::to_string(facts.maxWidth) +
                                        "x" + std::to_string(facts.maxHeight);
  return need("") + "; " + why + ": " + DisplayCommandThatWorks(instead, display);
}

// Why frame packing cannot have the format --mode names: the formats the
// EDID lists as --mode values, else that --mode needs a display that lists
// any; then a command that works there: frame packing at the best listed
// format, or at a packed mode the display has, else top-and-bottom.
std::string SdlNoPackedFormat(const Output* output, int display, const X11PackedFormats& formats) {
  const std::string asked = DisplayModeAsGiven().substr(1);
  const size_t room = CoreCauseRoom(AGL_BAD_FULLSCREEN);
  if (!formats.modes.empty()) {
    std::vector<std::string> modes;
    for (const std::string& m : formats.modes) modes.push_back("--mode=" + m);
    const std::string head = "frame-packing: the display's EDID lists no packed format at " +
                             asked + "; it lists ",
                      tail = "; the best: " + DisplayCommandOf(output, "");
    return head + CoreJoinWithin(modes, SdlRoomLeft(room, head, tail)) + tail;
  }
  SDL_DisplayMode own;
  return "frame-packing takes " + asked +
         " only where the display's EDID lists frame packing, and this one's lists none; " +
         (DisplayOwnMode(display, output->mode, &own)
              ? "without --mode it takes the display's " + std::to_string(own.w) + "x" +
                    std::to_string(own.h) + " mode: " + DisplayCommandOf(output, "")
              : "top-and-bottom at that mode: " +
                    DisplayCommandThatWorks(OutputNamed("top-bottom"), display));
}

// What a display session's take reads of the run's options, ctx's.
DisplayTakeOptions SdlTakeOptions(AGLContext ctx) {
  const CommandLine& line = OptionsCommandLine();
  const PlatformOptions& options = ctx->options;
  DisplayTakeOptions take;
  take.window = line.window;
  take.desktop = line.desktop;
  take.rate = line.rate;
  take.emulation = options.emulation;
  take.watchdog = options.watchdog;
  take.watchdogRefusal = options.watchdogRefusal;
  take.checkFrame = options.checkFrame;
  return take;
}

// The display that ctx holds given back (its session's destructor), and
// its window no longer the toolbox's; nothing when it holds none.
void SdlGiveBackDisplay(AGLContext ctx) {
  if (!ctx->session) return;
  ctx->session.reset();
  if (sContext.shown == ctx) sContext.Show(nullptr);
}

// Takes the display for ctx: a display it holds already given back, then
// the session that take makes (null: its creation failed, the error
// raised, nothing left taken), its window made the toolbox's, and ctx made
// current again at the new size when it is the current context; a failure
// there gives the display back.
bool SdlTakeDisplay(AGLContext ctx, const std::function<std::unique_ptr<DisplaySession>()>& take) {
  SdlGiveBackDisplay(ctx);
  ctx->session = take();
  if (!ctx->session) return false;
  sContext.Show(ctx);
  std::string why;
  if (ctx == sContext.current && !SdlMakeCurrent(ctx, &why)) {
    CoreFail(AGL_BAD_FULLSCREEN, why);
    SdlGiveBackDisplay(ctx);
    return false;
  }
  return true;
}

}  // namespace

std::vector<SdlGlAttribute> ContextGlAttributesFor(const SdlGlRequest& request) {
  std::vector<SdlGlAttribute> attributes = {
      {SDL_GL_RED_SIZE, request.colourBits},
      {SDL_GL_GREEN_SIZE, request.colourBits},
      {SDL_GL_BLUE_SIZE, request.colourBits},
      // Nothing drawn needs alpha, depth or stencil, and a minimum of 0
      // lets visuals with and without them through: drivers offer their
      // stereo visuals both ways.
      {SDL_GL_ALPHA_SIZE, 0},
      {SDL_GL_DEPTH_SIZE, 0},
      {SDL_GL_STENCIL_SIZE, 0},
      {SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0},
      {SDL_GL_STEREO, request.stereo && !request.emulation ? 1 : 0},
      // A 2.1 context without a profile is a legacy one, with fixed function.
      {SDL_GL_CONTEXT_MAJOR_VERSION, 2},
      {SDL_GL_CONTEXT_MINOR_VERSION, 1},
      {SDL_GL_CONTEXT_PROFILE_MASK, 0},
  };
  if (request.accelerated) attributes.push_back({SDL_GL_ACCELERATED_VISUAL, 1});
  return attributes;
}

bool ContextCheckObtained(const SdlGlRequest& request, const SdlGlObtained& got, std::string* why) {
  // No colour buffer has more bits a channel than a float: anything else
  // is not a count.
  const int counts[4] = {got.red, got.green, got.blue, got.alpha};
  bool readable = got.readable;
  for (int bits : counts) readable = readable && bits >= 0 && bits <= 32;
  if (!readable) {
    *why =
        "the OpenGL context did not say what it has (an indirect or broken context); glxinfo "
        "-B shows whether OpenGL works on this display";
    return false;
  }
  if (request.stereo && !request.emulation && !got.stereo) {
    *why =
        "the display granted a visual but its OpenGL context is not stereo (GL_STEREO is "
        "false); " +
        SdlEmulationHint();
    return false;
  }
  if (request.doubleBuffer && !got.doubleBuffer) {
    *why = "the OpenGL context is not double-buffered";
    return false;
  }
  if (got.red < request.colourBits || got.green < request.colourBits ||
      got.blue < request.colourBits) {
    *why = "the OpenGL context has " + std::to_string(got.red) + "-" + std::to_string(got.green) +
           "-" + std::to_string(got.blue) + " colour bits, fewer than " +
           std::to_string(request.colourBits) + " a channel";
    return false;
  }
  return true;
}

void* ContextGlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

GLboolean aglIsAvailable(void) {
  // Only whether the context service is there: GLX's library and its entry
  // points, the one SDL loads for X. Whether a display can use it is the
  // pixel format's business. With no file left to open, the library cannot
  // be looked for; the pixel format then names the limit.
  if (!X11OutOfFilesCause().empty()) return GL_TRUE;
  const char* path = SDL_getenv("SDL_OPENGL_LIBRARY");
  if (path == nullptr || *path == '\0') path = "libGL.so.1";
  // Loaded as SDL loads it, and left loaded for SDL.
  void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return GL_FALSE;
  return dlsym(library, "glXGetProcAddressARB") != nullptr ||
                 dlsym(library, "glXGetProcAddress") != nullptr
             ? GL_TRUE
             : GL_FALSE;
}

AGLPixelFormat aglChoosePixelFormat(const AGLDevice* gdevs, GLint ndev, const GLint* attribs) {
  OptionsRead();
  const PlatformOptions& options = CoreGetOptions();
  SdlGlRequest request;
  if (!SdlParseAttributes(attribs, &request)) return nullptr;
  if (request.stereo && !options.emulationRefusal.empty())
    return CoreFail(AGL_BAD_VALUE, options.emulationRefusal);
  if (request.stereo && !options.swapEyesRefusal.empty())
    return CoreFail(AGL_BAD_VALUE, options.swapEyesRefusal);
  if (request.stereo && !options.flipRefusal.empty())
    return CoreFail(AGL_BAD_VALUE, options.flipRefusal);
  if (request.stereo && !options.checkRefusal.empty())
    return CoreFail(AGL_BAD_VALUE, options.checkRefusal);
  if (request.stereo) {
    request.emulation = options.emulation;
    CorePictureSetOutputName(request.emulation ? OutputName(request.emulation) : "quad-buffer");
  }
  if (request.emulation && !request.doubleBuffer)
    return CoreFail(AGL_BAD_PIXELFMT, "emulated stereo needs a double-buffered format");
  std::string why;
  if (!ToolboxEnsureVideo(&why))
    return CoreFail(AGL_BAD_CONNECTION, DisplayNoVideoCause(DisplaySdlError()));
  if (ToolboxVideoDriverIsHeadless()) return CoreFail(AGL_BAD_CONNECTION, DisplayHeadlessCause());
  if (ndev != 0 && (!gdevs || ndev != 1 || gdevs[0] != GetMainDevice()))
    return CoreFail(AGL_BAD_GDEV, "only the main device can be chosen");
  // A stereo format is the full-screen context's: where the run will
  // switch the display, its watchdog starts now, beside the GL library's
  // load and the format's probes, and answers just before the switch.
  if (request.stereo && options.watchdog != PlatformOptions::kWatchdogOff &&
      options.watchdogRefusal.empty() && !OptionsCommandLine().window &&
      !OptionsCommandLine().desktop)
    X11LaunchWatchdog();
  // GLX makes its first context while SDL makes the window; an X server
  // that refuses it would otherwise end the process through Xlib.
  SDL_Window* window = nullptr;
  std::string sdlText, xError;
  {
    X11ErrorTrap trap;
    window = SdlCreateFormatWindow(request, &why);
    sdlText = DisplaySdlError();
    xError = trap.Text(window);
  }
  if (!window) {
    const std::string cause = DisplayOpenGlCause(sdlText, xError);
    return CoreFail(AGL_BAD_PIXELFMT, cause.empty() ? why : cause);
  }
  bool probed = false;
  std::string probeError;
  SDL_GLContext probe = nullptr;
  {
    X11ErrorTrap trap;
    probed = SdlProbeFormat(window, request, &why, &probe);
    probeError = trap.Text(window);
  }
  if (!probed) {
    SDL_DestroyWindow(window);
    if (xError.empty()) xError = probeError;
    const bool indirect = DisplayIsTrue(SDL_getenv("LIBGL_ALWAYS_INDIRECT"));
    const std::string memory = CoreMemoryLimitCause();
    if (!memory.empty()) return CoreFail(AGL_BAD_PIXELFMT, memory);
    return CoreFail(AGL_BAD_PIXELFMT, xError.empty() ? why : X11ErrorText(xError, indirect));
  }
  // The full-screen context's overlay asks for its font once the context
  // is made; fontconfig's start is read meanwhile, beside the switch.
  if (request.stereo) FontPrepareConfig();
  return new OpaqueAGLPixelFormat{request, window, probe, options};
}

void aglDestroyPixelFormat(AGLPixelFormat pix) {
  if (!pix) return;
  if (pix->probe) SDL_GL_DeleteContext(pix->probe);
  if (pix->window) SDL_DestroyWindow(pix->window);
  delete pix;
}

AGLContext aglCreateContext(AGLPixelFormat pix, AGLContext share) {
  if (!pix) return CoreFail(AGL_BAD_PIXELFMT, "no pixel format was given");
  std::string why;
  SDL_Window* window = pix->window;
  pix->window = nullptr;
  SDL_GLContext gl = nullptr;
  std::string sdlText;
  if (window && !share && pix->probe) {
    gl = pix->probe;
    pix->probe = nullptr;
  } else {
    if (window && pix->probe) {
      // A shared context is made anew; the probe goes with the window.
      SDL_GL_DeleteContext(pix->probe);
      pix->probe = nullptr;
    }
    if (!window) window = SdlCreateFormatWindow(pix->request, &why);
    if (!window) return CoreFail(AGL_BAD_PIXELFMT, why);
    SdlApplyGlAttributes(pix->request);
    if (share) {
      sContext.Route(nullptr);
      SDL_GL_MakeCurrent(share->window, share->gl);
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    SDL_ClearError();
    // SDL makes the new context current; the current one is put back below.
    gl = SDL_GL_CreateContext(window);
    sdlText = DisplaySdlError();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  }
  SdlMakeCurrent(sContext.current, nullptr);
  if (!gl) {
    pix->window = window;
    const std::string memory = CoreMemoryLimitCause();
    if (!memory.empty()) return CoreFail(AGL_BAD_CONTEXT, memory);
    return CoreFail(AGL_BAD_CONTEXT,
                    "SDL could not create the OpenGL context (SDL: " + sdlText + ")");
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  AGLContext ctx =
      new OpaqueAGLContext{pix->request, window, gl, nullptr, 0, 0, width, height, 0, 0};
  ctx->realStereo = pix->request.stereo && !pix->request.emulation;
  ctx->options = pix->options;
  return ctx;
}

GLboolean aglDestroyContext(AGLContext ctx) {
  if (!ctx) return CoreFail(AGL_BAD_CONTEXT, "no context was given");
  if (ctx->pair && SDL_GL_MakeCurrent(ctx->window, ctx->gl) == 0) {
    sContext.Route(nullptr);
    OutputEmuDestroyPair(ctx->pair);
    ctx->pair = nullptr;
  }
  if (ctx->request.stereo)
    CheckEndOfContext(ctx->options.checkFrame, ctx->request.emulation != nullptr);
  if (ctx->request.stereo && SDL_GL_MakeCurrent(ctx->window, ctx->gl) == 0)
    GhostbustEnd(&ctx->ghost);
  if (ctx->request.emulation && ctx->request.emulation->framesPerStereoFrame > 1)
    OutputSeqEnd(&ctx->sequence);
  if (sContext.current == ctx) sContext.current = nullptr;
  SdlMakeCurrent(sContext.current, nullptr);
  SDL_GL_DeleteContext(ctx->gl);
  SdlGiveBackDisplay(ctx);
  SDL_DestroyWindow(ctx->window);
  delete ctx;
  return GL_TRUE;
}

GLboolean aglSetFullScreen(AGLContext ctx, GLsizei width, GLsizei height, GLsizei freq,
                           GLint device) {
  if (!ctx) return CoreFail(AGL_BAD_CONTEXT, "no context was given");
  if (device != 0)
    return CoreFail(AGL_BAD_GDEV,
                    "the pixel format has only device 0, not " + std::to_string(device));
  int display = 0;
  std::string why;
  if (!DisplayScreenChosen(ctx->window, &display, &why)) return CoreFail(AGL_BAD_FULLSCREEN, why);
  if (OptionsCommandLine().desktop) {
    // The screen as it is: the size the picture was made for is its mode.
    SDL_DisplayMode now;
    if (SDL_GetCurrentDisplayMode(display, &now) != 0)
      return CoreFail(AGL_BAD_FULLSCREEN,
                      "--mode=desktop: the screen's current mode could not be read (SDL: " +
                          DisplaySdlError() + ")");
    if (now.w != width || now.h != height)
      return CoreFail(AGL_BAD_FULLSCREEN,
                      "--mode=desktop: the screen shows " + std::to_string(now.w) + "x" +
                          std::to_string(now.h) + ", not the " + std::to_string(width) + "x" +
                          std::to_string(height) +
                          " the picture was made for (its mode changed while the program started)");
    return SdlTakeDisplay(ctx,
                          [&] {
                            return DisplaySession::TakeScreen(ctx->window, display, now,
                                                              SdlTakeOptions(ctx));
                          })
               ? GL_TRUE
               : GL_FALSE;
  }
  // An output may switch to a mode of its own (frame packing's packed
  // frames), and may keep its eye images at the size asked for.
  const Output* output = ctx->request.emulation;
  if (output && output->eyes == OutputEyes::kModeAsked) {
    ctx->eyeWidth = width;
    ctx->eyeHeight = height;
  }
  if (output && output->mode.monitors == 2) {
    return SdlTakeDisplay(ctx,
                          [&] {
                            return DisplaySession::TakeDual(ctx->window, width, height,
                                                            SdlTakeOptions(ctx));
                          })
               ? GL_TRUE
               : GL_FALSE;
  }
  // Frame packing at the packed format --mode names, else the best one
  // the display's EDID lists: a mode of that size the display has, else
  // one made from the EDID and added at the switch.
  bool addedMode = false;
  if (output && output->mode.ownMode) {
    const CommandLine& line = OptionsCommandLine();
    SDL_DisplayMode own;
    int packedWidth = 0, packedHeight = 0;
    X11PackedFormats formats;
    const bool packing = output->mode.ownMode == OutputPackedMode && !line.window;
    const bool fromEdid = packing && X11PreparePackedMode(display, line.modeGiven ? line.width : 0,
                                                          line.modeGiven ? line.height : 0,
                                                          line.modeGiven ? line.rate : 0,
                                                          &packedWidth, &packedHeight, &formats);
    if (fromEdid) {
      // A mode of that size at another rate (one added by hand) is not
      // the format's: the made one is added beside it.
      std::vector<std::string> rates;
      addedMode =
          !DisplayModeAtRate(display, packedWidth, packedHeight, formats.rate, &own, &rates);
      width = packedWidth;
      height = packedHeight;
    } else if (packing && line.modeGiven) {
      if (!formats.listed.empty()) CoreSay("frame-packing: " + formats.listed);
      return CoreFail(AGL_BAD_FULLSCREEN, SdlNoPackedFormat(output, display, formats));
    } else if (DisplayOwnMode(display, output->mode, &own)) {
      width = own.w;
      height = own.h;
    } else {
      // What the EDID lists, in a line of its own: the refusal is long.
      if (!formats.listed.empty()) CoreSay("frame-packing: " + formats.listed);
      int width0 = 0, height0 = 0;
      output->mode.ownMode(0, &width0, &height0);
      return CoreFail(AGL_BAD_FULLSCREEN, SdlNoModeOfItsOwn(output->mode.noOwnMode, display, width0,
                                                            height0, OutputNamed("top-bottom")));
    }
    // A packed format is switched to at its own rate.
    freq = fromEdid ? static_cast<GLsizei>(std::lround(formats.rate)) : 0;
  }
  // The full-size pairs: a frame of both eyes, each at the size asked for.
  const bool pairFrame = output && (output->mode.across > 1 || output->mode.down > 1);
  if (pairFrame) OutputFrameSize(output, ctx->eyeWidth, ctx->eyeHeight, &width, &height);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  SDL_DisplayMode wanted = {0, width, height, freq, nullptr};
  SDL_DisplayMode mode = wanted;
  // Any rate (0) is the fastest one, or the one --mode names. SDL settles
  // for the closest mode at least as large, and for any rate takes the
  // desktop's; only the exact size will do. A window needs no mode.
  const double rate = OptionsCommandLine().rate;
  std::vector<std::string> offered;
  const bool found = OptionsCommandLine().window || addedMode ? true
                     : freq == 0 && rate > 0
                         ? DisplayModeAtRate(display, width, height, rate, &mode, &offered)
                     : freq == 0 ? DisplayFastestMode(display, width, height, &mode)
                                 : SDL_GetClosestDisplayMode(display, &wanted, &mode) &&
                                       mode.w == width && mode.h == height;
  const size_t room = CoreCauseRoom(AGL_BAD_FULLSCREEN);
  if (!found && !offered.empty()) {
    char hz[32];
    std::snprintf(hz, sizeof hz, "%g", rate);
    const std::string head =
                          "the display has no " + size + " mode at " + hz + " Hz (" + size + " at ",
                      tail = " Hz); at its fastest: " + DisplayCommandThatWorks(output, display);
    return CoreFail(AGL_BAD_FULLSCREEN,
                    head + CoreJoinWithin(offered, SdlRoomLeft(room, head, tail)) + tail);
  }
  if (!found && pairFrame) {
    const Output* sameOutput = output;
    const int eyeWidth = ctx->eyeWidth, eyeHeight = ctx->eyeHeight;
    return CoreFail(AGL_BAD_FULLSCREEN,
                    SdlNoModeOfItsOwn(
                        [sameOutput, eyeWidth, eyeHeight, rate](const std::string& addTo) {
                          return OutputNoFrameMode(sameOutput, eyeWidth, eyeHeight, rate, addTo);
                        },
                        display, width, height, output));
  }
  if (!found) {
    const std::vector<std::string> sizes = DisplayModeSizes(display);
    const std::string head = "the display has no " + size + " mode (" +
                             (sizes.empty() ? "it lists none" : "its modes: "),
                      tail = std::string(sizes.empty() ? "); run"
                                                       : "); give --mode one of them (--mode=" +
                                                             sizes[0] + "), or run") +
                             " with --window, or at the desktop's mode: " +
                             DisplayCommandThatWorks(output, display);
    return CoreFail(AGL_BAD_FULLSCREEN,
                    head + CoreJoinWithin(sizes, SdlRoomLeft(room, head, tail)) + tail);
  }
  return SdlTakeDisplay(ctx,
                        [&] {
                          return DisplaySession::TakeScreen(ctx->window, display, mode,
                                                            SdlTakeOptions(ctx));
                        })
             ? GL_TRUE
             : GL_FALSE;
}

GLboolean aglSetDrawable(AGLContext ctx, AGLDrawable draw) {
  if (!ctx) return CoreFail(AGL_BAD_CONTEXT, "no context was given");
  if (draw)
    return CoreFail(AGL_BAD_DRAWABLE, "only full-screen drawables are offered, not windows");
  SdlGiveBackDisplay(ctx);
  return GL_TRUE;
}

GLboolean aglSetCurrentContext(AGLContext ctx) {
  std::string why;
  if (!SdlMakeCurrent(ctx, &why)) {
    SdlMakeCurrent(sContext.current, nullptr);
    return CoreFail(AGL_BAD_CONTEXT, why);
  }
  sContext.current = ctx;
  return GL_TRUE;
}

AGLContext aglGetCurrentContext(void) { return sContext.current; }

GLboolean aglUpdateContext(AGLContext ctx) {
  if (!ctx) return CoreFail(AGL_BAD_CONTEXT, "no context was given");
  if (ctx != sContext.current) return GL_TRUE;
  // The drawable may have changed size; the pair follows it.
  std::string why;
  if (!SdlMakeCurrent(ctx, &why)) return CoreFail(AGL_BAD_CONTEXT, why);
  return GL_TRUE;
}

void aglSwapBuffers(AGLContext ctx) {
  if (!ctx) return CoreRaiseError(AGL_BAD_CONTEXT, "no context was given");
  const bool borrowed = ctx != sContext.current;
  std::string why;
  if (borrowed && !SdlMakeCurrent(ctx, &why)) {
    SdlMakeCurrent(sContext.current, nullptr);
    return CoreRaiseError(AGL_BAD_CONTEXT, why);
  }
  if (ctx->request.stereo && !ctx->timed) {
    ctx->timed = true;
    ContextTimingFirstSwap(
        ctx->window, ctx->request.emulation && ctx->request.emulation->framesPerStereoFrame > 1);
  }
  // A wall's node starts with the others, and waits for them or its
  // refresh before the swap; a wall that ended ends this node.
  static bool sWallEnded = false;
  const auto wallEnds = [] {
    if (!sWallEnded) ToolboxPostQuitEvent();
    sWallEnded = true;
  };
  if (ctx->request.stereo && WallActive() && !WallBeforeSwap()) wallEnds();
  const bool checking = ctx->request.stereo && CheckFrameDue(ctx->options.checkFrame);
  // Real stereo's eyes go to the display as drawn: a mirrored one is
  // mirrored in its back buffer, before the check reads it.
  if (ctx->request.stereo && !ctx->pair) {
    int eyeWidth = 0, eyeHeight = 0;
    SdlEyeSize(ctx, &eyeWidth, &eyeHeight);
    OutputMirrorBackBuffer(GL_BACK_LEFT, eyeWidth, eyeHeight, OutputEyeFlip(ctx->options.flip, 0));
    OutputMirrorBackBuffer(GL_BACK_RIGHT, eyeWidth, eyeHeight, OutputEyeFlip(ctx->options.flip, 1));
  }
  if (checking) SdlRunCheck(ctx);
  if (ctx->request.stereo) {
    int eyeW = 0, eyeH = 0;
    SdlEyeSize(ctx, &eyeW, &eyeH);
    GhostbustPass(&ctx->ghost, eyeW, eyeH, checking);
  }
  // With an emulated output the picture as composed is checked as well,
  // each of its frames before it is swapped.
  const bool checkPresented = checking && ctx->pair;
  int width = 0, height = 0, eyeWidth = 0, eyeHeight = 0, originX = 0, originY = 0;
  SDL_GL_GetDrawableSize(ctx->window, &width, &height);
  SdlEyeSize(ctx, &eyeWidth, &eyeHeight);
  if (ctx->pair) SdlScreenOrigin(ctx, width, height, &originX, &originY);
  // Every output takes the same road: each of the frames that show one
  // stereo frame is composed by the output's presenter, checked, and
  // swapped; where there are several (frame-sequential), on the refresh
  // counter's parity where the display has one.
  const Output* output = ctx->pair ? ctx->request.emulation : nullptr;
  const int frames = output ? output->framesPerStereoFrame : 1;
  if (frames > 1 && !ctx->sequence.started) {
    std::string none;
    GlRefreshCounter* counter = X11FindRefreshCounter(&none);
    OutputSeqStart(&ctx->sequence, counter, none);
  }
  // Dual's eye places are its display session's, handed on as they are.
  const OutputEyePlaces places = ctx->session ? ctx->session->eyePlaces() : OutputEyePlaces{};
  const int* flip = ctx->options.flip;
  const auto swap = [ctx] { SDL_GL_SwapWindow(ctx->window); };
  for (int frame = 0; frame < frames; ++frame) {
    if (output)
      OutputEmuPresent(ctx->pair, output, frame, width, height, originX, originY, flip, &places);
    if (checkPresented)
      CheckPresentedFrame(output, frame, eyeWidth, eyeHeight, width, height, originX, originY, flip,
                          places);
    if (frames > 1)
      OutputSeqSwap(&ctx->sequence, frame, swap);
    else
      swap();
  }
  if (checkPresented) CheckEndPresented();
  if (ctx->request.stereo) ContextTimingAfterSwap();
  if (ctx->request.stereo && WallActive() && !WallAfterSwap()) wallEnds();
  if (borrowed) SdlMakeCurrent(sContext.current, nullptr);
}

const GlSeqPresentation& ContextFrameSequence(AGLContext ctx) { return ctx->sequence; }

// ---- The output changed in place -------------------------------------------

bool ContextCurrentOutput(const Output** output, bool* realStereo) {
  if (!sContext.current || !sContext.current->request.stereo) return false;
  *output = sContext.current->request.emulation;
  *realStereo = sContext.current->realStereo;
  return true;
}

bool ContextChangeOutput(const Output* output, std::string* why) {
  AGLContext ctx = sContext.current;
  if (!ctx || !ctx->request.stereo) {
    *why = "no stereo context is current";
    return false;
  }
  if (!output->emulated && !ctx->realStereo) {
    *why = "the context was made without a stereo visual";
    return false;
  }
  if (output->mode.ownMode || output->eyes != OutputEyes::kDrawable || ctx->eyeWidth > 0) {
    *why = "its display mode cannot be switched in place";
    return false;
  }
  if (output->emulated && !OutputEmuSupported(why)) return false;
  const Output* before = ctx->request.emulation;
  const Output* after = output->emulated ? output : nullptr;
  if (before == after) return true;
  // The pair and its presenters' objects are made again for the new
  // output; each frame redraws both eyes, so nothing is lost.
  if (ctx->pair) {
    sContext.Route(nullptr);
    OutputEmuDestroyPair(ctx->pair);
    ctx->pair = nullptr;
  }
  if (before && before->framesPerStereoFrame > 1) OutputSeqEnd(&ctx->sequence);
  ctx->request.emulation = after;
  if (!SdlMakeCurrent(ctx, why)) {
    ctx->request.emulation = before;
    std::string again;
    SdlMakeCurrent(ctx, &again);
    return false;
  }
  if (ctx->timed) ContextTimingRestart(ctx->window, after && after->framesPerStereoFrame > 1);
  CorePictureSetOutputName(after ? OutputName(after) : "quad-buffer");
  return true;
}

// ---- A stop of the process ------------------------------------------------

GlEmuPair* ContextRoutedPair(void) { return sContext.routed; }

SDL_Window* ContextShownWindow(void) { return sContext.shown ? sContext.shown->window : nullptr; }

bool ContextGiveBackForStop(void) {
  AGLContext shown = sContext.shown;
  return shown && shown->session && shown->session->GiveBackForStop();
}

bool ContextTakeAgainAfterStop(std::string* why) {
  AGLContext shown = sContext.shown;
  if (!shown || !shown->session) {
    *why = "the full-screen window is gone";
    return false;
  }
  return shown->session->TakeAgainAfterStop(
      [shown](std::string* failed) {
        return sContext.current != shown || SdlMakeCurrent(shown, failed);
      },
      why);
}
