// The context layer (agl.h) over SDL2: pixel formats asked for and
// obtained, contexts, the current one, the swap and the timing of its
// presentation, the output changed in place, and the stop's two steps.
// Uses every folder below it.
#ifndef STEREOTEST_PLATFORM_CONTEXT_CONTEXT_H
#define STEREOTEST_PLATFORM_CONTEXT_CONTEXT_H

#include <string>

#include "core/agl_error.h"
#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/picture_state.h"
#include "core/present_timing.h"
#include "outputs/outputs.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;

// ---- The context layer (sdl_agl.cpp) --------------------------------------

// Around a stop of the process, the toolbox's two stop steps: the display
// session of the full-screen context gives the display back for the stop
// (DisplaySession::GiveBackForStop), the desktop mode back and its window
// hidden, keeping the context, its size and the watchdog; false when no
// context is full screen. After the stop it takes the same mode again
// (DisplaySession::TakeAgainAfterStop) and makes the context current when
// it is the current one; false with the cause, the desktop mode then left
// in place.
bool ContextGiveBackForStop(void);
bool ContextTakeAgainAfterStop(std::string* why);
// The window of the context whose display session holds the display (the
// toolbox's stereo window); NULL when none does.
SDL_Window* ContextShownWindow(void);
// The emulated pair the program's draws and queries are routed to (the
// wrapped GL calls' hook); NULL for none.
GlEmuPair* ContextRoutedPair(void);

// The current stereo context's output (null: real quad-buffered stereo)
// and whether it was made with a stereo visual; false with no stereo
// context current.
bool ContextCurrentOutput(const Output** output, bool* realStereo);
// Changes the current stereo context's output in place: its emulated pair
// and the presenters' objects made again (none for quad-buffered stereo),
// the frame-sequential order and the timing started afresh; the swap and
// the self-check follow the new output. Quad-buffered stereo only on a
// context with a stereo visual; an output with a display mode of its own
// (frame packing) not at all. False with the cause, nothing changed.
bool ContextChangeOutput(const Output* output, std::string* why);
// ctx's frame-sequential presentation: whether the eye order is locked,
// the refreshes missed.
const GlSeqPresentation& ContextFrameSequence(AGLContext ctx);

// The address of an OpenGL entry point, as the context layer's GL library
// gives it; NULL when it has none of that name.
void* ContextGlProcAddress(const char* name);

// What an attribute list asks for.
struct SdlGlRequest {
  int colourBits = 8;  // at least, for each of red, green and blue; alpha is not asked for
  bool doubleBuffer = false;
  bool accelerated = false;
  bool stereo = false;                // two back buffers, real or emulated
  const Output* emulation = nullptr;  // the emulated output; null: real stereo
};

// What an OpenGL context says it has; readable is false when its queries
// failed.
struct SdlGlObtained {
  bool readable = false;
  bool stereo = false;
  bool doubleBuffer = false;
  int red = 0, green = 0, blue = 0, alpha = 0;
};

// True when the context meets the request; else the cause in *why.
bool ContextCheckObtained(const SdlGlRequest& request, const SdlGlObtained& obtained,
                          std::string* why);

// The timing picture's count of the presentation (sdl_timing.cpp): set up
// at a stereo context's first swap (the swap interval asked for and read
// back, the display's rate), then told of each swap.
void ContextTimingFirstSwap(SDL_Window* window, bool frameSequential);
void ContextTimingAfterSwap(void);
// The count started afresh for another output, with the swap interval
// the first swap asked for and read back.
void ContextTimingRestart(SDL_Window* window, bool frameSequential);

#endif
