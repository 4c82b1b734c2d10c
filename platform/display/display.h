// The display the program takes: the screen chosen for it by --screen.
// Uses the core, the options and the X11 folder.
#ifndef STEREOTEST_PLATFORM_DISPLAY_DISPLAY_H
#define STEREOTEST_PLATFORM_DISPLAY_DISPLAY_H

#include <string>

#include "core/core.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;

// ---- The screen the program uses (sdl_screen_choice.cpp) ------------------

// --screen's display (by its number or its output's name), or else the one
// window is on (0 without a window); false with the reason, the screens
// there are named, when the display has no such screen.
bool SdlScreenChosen(SDL_Window* window, int* display, std::string* why);
// The two screens of one eye a monitor (dual), the left eye's first, as
// --screen=A,B names them (by default 0 and 1; one screen given, it and
// the first other); false with the reason for a name that is not there.
bool SdlDualScreens(int displays[2], std::string* why);

#endif
