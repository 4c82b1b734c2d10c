// The display the program takes: the screen chosen for it by --screen.
// Uses the core, the options and the X11 folder.
#ifndef STEREOTEST_PLATFORM_DISPLAY_DISPLAY_H
#define STEREOTEST_PLATFORM_DISPLAY_DISPLAY_H

#include <string>

#include "core/agl_error.h"
#include "core/run_options.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;
struct Output;

// ---- The screen the program uses (sdl_screen_choice.cpp) ------------------

// --screen's display (by its number or its output's name), or else the one
// window is on (0 without a window); false with the reason, the screens
// there are named, when the display has no such screen.
bool DisplayScreenChosen(SDL_Window* window, int* display, std::string* why);
// The two screens of one eye a monitor (dual), the left eye's first, as
// --screen=A,B names them (by default 0 and 1; one screen given, it and
// the first other); false with the reason for a name that is not there.
bool DisplayDualScreens(int displays[2], std::string* why);
// ---- The command that works on this display (sdl_advice.cpp) -------------

// How a command shows output (null: real quad-buffered stereo) on screen
// display (-1: the one --screen names) as the command line asks, changed
// where the display cannot have the mode asked: the desktop's mode
// (--mode=desktop), or for the full-size pairs a window, on Xwayland,
// which switches no modes, and where the screen has no mode of that size.
struct SdlModeAdvice {
  std::string options;  // what the command takes for the mode: " --mode=desktop", " --window", ""
  std::string why;  // why the mode asked cannot be had ("Xwayland switches no modes"); "" if it can
};
SdlModeAdvice DisplayAdviseMode(const Output* output, int display);
// That command in full: "stereotest --output=side-by-side --mode=desktop",
// with --screen as it was given.
std::string DisplayCommandThatWorks(const Output* output, int display);
// The command for output with modeOptions (" --window") for the mode and
// screenOption (" --screen=0,1"), or "" for --screen as it was given.
std::string DisplayCommandOf(const Output* output, const std::string& modeOptions,
                             const std::string& screenOption = "");
// --mode as it was given (" --mode=640x480@120"); "" where it was not.
std::string DisplayModeAsGiven(void);

// ---- Why the display cannot be used (sdl_causes.cpp) ---------------------

// True for an environment value that says yes ("1", "true", "yes", "y").
bool DisplayIsTrue(const char* value);
// True when an SDL_VIDEODRIVER value names SDL's X driver among its drivers.
bool DisplayNamesX11(const char* value);
// The SDL_VIDEODRIVER the user set, when it keeps SDL from X; else NULL.
const char* DisplayDriverForcedAwayFromX();
// Why SDL's video could not start at all; sdlText is SDL's reason.
std::string DisplayNoVideoCause(const std::string& sdlText);
// Why SDL runs on a video driver that shows nothing.
std::string DisplayHeadlessCause();
// Why OpenGL could not be had on the X display that SDL uses, when that is
// something other than the display's visuals: no more files, an X error
// (xError, from the trap), no GLX or no visual for RGB. "" when none is.
std::string DisplayOpenGlCause(const std::string& sdlText, const std::string& xError);

#endif
