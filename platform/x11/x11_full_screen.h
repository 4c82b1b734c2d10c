// The X side of a display session, step by step: the lock, the record and
// the watchdog before the switch, the program's own switch of one output
// or of both of dual, the watch of the window and its outputs, the give-back
// for a stop and the switch again after it, the end. Their one caller is the
// display session (display/display_session.cpp), which takes them in this
// order and gives back in its destructor; nobody else calls them. Their
// state is the X side's own (x11_full_screen.cpp), which the signal, crash
// and lost connection's paths read.
#ifndef STEREOTEST_PLATFORM_X11_X11_FULL_SCREEN_H
#define STEREOTEST_PLATFORM_X11_X11_FULL_SCREEN_H

#include <functional>
#include <string>

#include "x11/x11.h"

// Before window is switched to full screen: reads STEREOTEST_WATCHDOG,
// takes the X screen's one-program lock, records the screen's
// configuration and starts the display-mode watchdog. Full screen at the
// desktop's mode (switching false) takes the lock alone: with nothing
// switched there is nothing to give back, and a record put back at the
// end would undo what the user changed meanwhile. False with the AGL error
// raised when the switch must not go ahead. Does nothing off X.
bool X11PrepareFullScreen(SDL_Window* window, bool switching);
// The program's own mode switch, after X11PrepareFullScreen, where the
// display has XRandR 1.2 (Xwayland aside): the output that SDL numbers
// display switched to its fastest width x height mode at SDL's wholeHertz
// (0: any), the other outputs as they are, the screen the bounding box of
// every lit output; *x, *y the output's place on the screen. A loss of
// focus gives the desktop's configuration back and minimises the window,
// the focus back takes the mode again. kX11NoOwnSwitch where it is not
// offered (SDL's own switch then), kX11OwnSwitchFailed with the reason in
// *why; X11EndFullScreen gives back whatever was changed.
enum { kX11NoOwnSwitch = 0, kX11OwnSwitched = 1, kX11OwnSwitchFailed = 2 };
int X11SwitchMode(int display, int width, int height, int wholeHertz, int* x, int* y,
                  std::string* why);
// After a stop: the program's mode taken again on its output (both, with
// one eye an output); *x, *y its place (the box around both). False with
// the reason in *why.
bool X11SwitchBackAfterStop(int* x, int* y, std::string* why);
// One eye a monitor (dual): after X11PrepareFullScreen, the two lit
// outputs that SDL numbers displays[0] (the left eye's) and displays[1]
// switched to their fastest width x height modes at one rate (at rate,
// within half a hertz, where rate > 0), the other outputs as they are; the
// window is to span the box around both. False with the reason in *why
// (fewer than two lit outputs, one named twice, no mode both offer, no
// XRandR 1.2); X11EndFullScreen gives back whatever was changed. Focus and
// stops take and give back both, as for one output.
struct X11DualPlaces {
  int x = 0, y = 0, width = 0, height = 0;  // the box on the screen
  int eyeX[2] = {0, 0}, eyeY[2] = {0, 0};   // each eye's output in the box
  std::string names[2];
};
// What a refusal of dual advises instead, for the caller to put as a
// command (advice, which gives the refusal's last words).
struct X11DualRemedy {
  enum Kind {
    kOneOutput,  // one output (the display cannot have two: Xwayland, one lit)
    kScreens,    // --screen=0,1: the first two lit outputs
    kMode,       // mode, which both outputs offer
  } kind = kOneOutput;
  std::string mode;  // kMode: "1024x768"
};
using X11DualAdvice = std::function<std::string(const X11DualRemedy&)>;
bool X11SwitchDual(const int displays[2], int width, int height, double rate, X11DualPlaces* out,
                   std::string* why, const X11DualAdvice& advice);
// Once switched: another client that destroys the window or turns its
// output off ends the program, the configuration given back.
void X11WatchFullScreen(void);
// The same for a window on the desktop (--window), where nothing is
// switched: another client that destroys it ends the program, status 1.
// X11EndFullScreen ends the watch.
void X11WatchWindow(SDL_Window* window);
// Just before SDL gives the desktop's mode back: XRandR errors of SDL's
// restore go unsaid, since X11EndFullScreen puts the recorded
// configuration back after it and says so when that fails. (SDL sets the
// screen's size to the mode's, which with an output that is not at the
// screen's top-left leaves that output's CRTC out of the screen.)
void X11LeavingFullScreen(void);
// For a stop of the process, after X11LeavingFullScreen and SDL's restore:
// the recorded configuration put back as the end puts it (a deleted
// desktop mode made again, so that the desktop is lit while the program is
// stopped), the watch, the watchdog and the lock kept.
void X11GiveBackForStop(void);
// Once SDL has left full screen, or the switch failed: puts the recorded
// configuration back where it differs, dismisses the watchdog, releases
// the lock. Does nothing when nothing was prepared.
void X11EndFullScreen(void);

#endif
