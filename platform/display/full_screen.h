// Full screen as SDL shows it, where SDL's own types are needed: for the
// display session's showing and hiding of its window, the context layer's
// choice of a mode, and their tests.
#ifndef STEREOTEST_PLATFORM_DISPLAY_FULL_SCREEN_H
#define STEREOTEST_PLATFORM_DISPLAY_FULL_SCREEN_H

#include <SDL.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "outputs/output_table.h"

// SDL's last error as the messages show it; "no reason given" for none.
std::string DisplaySdlError();

// Waits, a moment at most, for a window manager to give the window its
// full-screen size; false with the cause where it kept another. At the
// desktop's mode (desktop) the remedy is a window, not a mode; the remedy's
// command names emulation, the run's output (null: quad-buffered stereo).
bool DisplayWindowTakesSize(SDL_Window* window, int width, int height, bool desktop,
                            const Output* emulation, std::string* why);
// Shows window full screen in the display mode it was given (or, with
// --mode=desktop, at the display's current mode, switching nothing) and
// checks that the display shows width x height; false with the cause
// (emulation as DisplayWindowTakesSize takes it).
bool DisplayShowFullScreen(SDL_Window* window, int display, int width, int height,
                           const Output* emulation, std::string* why);
// Shows window over the output at x, y that the program has switched to
// width x height itself, marked full screen for a window manager; a window
// over both outputs of dual (spansTwo) without a frame instead (emulation
// as DisplayWindowTakesSize takes it).
bool DisplayShowOnOwnMode(SDL_Window* window, int x, int y, int width, int height, bool spansTwo,
                          const Output* emulation, std::string* why);
// The mirror of DisplayShowFullScreen: the desktop's mode back and the window
// out of sight, both waited for.
void DisplayHideFullScreen(SDL_Window* window);

// The display's mode of that size with the highest refresh rate; false
// when it has none of that size.
bool DisplayFastestMode(int display, int width, int height, SDL_DisplayMode* fastest);
// The display's mode sizes, each once, as SDL lists them (the largest
// first): "1024x768", "640x480".
std::vector<std::string> DisplayModeSizes(int display);
// The display's fastest mode in the first of an output's own mode sizes
// that it offers (frame packing's packed frames); false when it offers none.
bool DisplayOwnMode(int display, const OutputModePolicy& policy, SDL_DisplayMode* found);
// --mode's rate: the mode of that size whose rate, as XRandR gives it, is
// within 0.5 Hz of rate, found among SDL's modes by SDL's rounding of it.
// False with the rates that size has in *offered, the highest first, each
// once ("120.01", "59.95").
bool DisplayModeAtRate(int display, int width, int height, double rate, SDL_DisplayMode* found,
                       std::vector<std::string>* offered);

#endif
