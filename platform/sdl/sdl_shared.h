// What the SDL-backed part of the platform layer shares where SDL's own
// types are needed; everything else the parts offer is in internal.h. Not
// part of the layer's interface: only platform/sdl and its tests include it.
#ifndef STEREOTEST_PLATFORM_SDL_SHARED_H
#define STEREOTEST_PLATFORM_SDL_SHARED_H

#include <SDL.h>

#include <vector>

#include "internal.h"

// ---- The pixel format: asked for and obtained (sdl_agl.cpp) ---------------

struct SdlGlAttribute {
  SDL_GLattr attribute;
  int value;
};

// The SDL attributes, in order, that a window for the request is made with.
std::vector<SdlGlAttribute> SdlGlAttributesFor(const SdlGlRequest& request);

// ---- The screen the program uses (sdl_screen_choice.cpp) ------------------

// --screen's display (by its number or its output's name), or else the one
// window is on (0 without a window); false with the reason, the screens
// there are named, when the display has no such screen.
bool SdlScreenChosen(SDL_Window* window, int* display, std::string* why);
// The two screens of one eye a monitor (dual), the left eye's first, as
// --screen=A,B names them (by default 0 and 1; one screen given, it and
// the first other); false with the reason for a name that is not there.
bool SdlDualScreens(int displays[2], std::string* why);

// ---- The toolbox (sdl_toolbox.cpp) ----------------------------------------

// Turns one SDL event into an event record. next is the event that follows
// it in SDL's queue, or NULL: a key that types text is followed by its
// text, which gives the key's character, and *usedNext then says the record
// took it too. False when the event means nothing to the program.
bool SdlTranslateEvent(const SDL_Event& event, const SDL_Event* next, EventRecord* record,
                       bool* usedNext);

// The timing picture's count of the presentation (sdl_timing.cpp): set up
// at a stereo context's first swap (the swap interval asked for and read
// back, the display's rate), then told of each swap.
void SdlTimingFirstSwap(SDL_Window* window, bool frameSequential);
void SdlTimingAfterSwap(void);
// The count started afresh for another output, with the swap interval
// the first swap asked for and read back.
void SdlTimingRestart(SDL_Window* window, bool frameSequential);

#endif
