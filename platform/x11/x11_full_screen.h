// The X side of a display session, step by step: the lock, the record and
// the watchdog before the switch, the program's own switch of one output
// or of both of dual, the watch of the window and its outputs, the give-back
// for a stop and the taking again after it, the end. The display session
// (display/display_session.cpp) holds one X11FullScreen for as long as it
// holds the display, takes these steps in this order and gives back in its
// destructor; nobody else calls them. While a session holds the display its
// X side is registered (x11_full_screen.cpp), for the paths that end the
// program without it: another client's fault, the lost connection, the X
// error handler and the toolbox's two questions in x11/x11.h.
#ifndef STEREOTEST_PLATFORM_X11_X11_FULL_SCREEN_H
#define STEREOTEST_PLATFORM_X11_X11_FULL_SCREEN_H

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "x11/x11.h"
#include "x11/xlib.h"

// One eye a monitor (dual): where SwitchDual placed the window and each
// eye's output in it.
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

class X11FullScreen {
 public:
  // endingStep is what is said first when the program ends at once while
  // the window is watched (another client's fault, the lost connection):
  // the display session's check of a run cut short.
  explicit X11FullScreen(std::function<void()> endingStep);
  // Only unregisters: End gives back.
  ~X11FullScreen();
  X11FullScreen(const X11FullScreen&) = delete;
  X11FullScreen& operator=(const X11FullScreen&) = delete;

  // Before window is switched to full screen: takes the X screen's
  // one-program lock, records the screen's configuration and starts the
  // display-mode watchdog as STEREOTEST_WATCHDOG asked (watchdog; its
  // refusal, when not empty, refuses the start). Full screen at the
  // desktop's mode (switching false) takes the lock alone: with nothing
  // switched there is nothing to give back, and a record put back at the
  // end would undo what the user changed meanwhile. False with the AGL
  // error raised when the switch must not go ahead. Does nothing off X,
  // nor while another session's X side holds the display.
  bool Prepare(SDL_Window* window, bool switching, PlatformOptions::Watchdog watchdog,
               const std::string& watchdogRefusal);
  // The program's own mode switch, after Prepare, where the display has
  // XRandR 1.2 (Xwayland aside): the output that SDL numbers display
  // switched to its fastest width x height mode at SDL's wholeHertz (0:
  // any), the other outputs as they are, the screen the bounding box of
  // every lit output; *x, *y the output's place on the screen. A loss of
  // focus gives the desktop's configuration back and minimises the window,
  // the focus back takes the mode again. kNoOwnSwitch where it is not
  // offered (SDL's own switch then), kOwnSwitchFailed with the reason in
  // *why; End gives back whatever was changed.
  enum SwitchResult { kNoOwnSwitch = 0, kOwnSwitched = 1, kOwnSwitchFailed = 2 };
  SwitchResult SwitchMode(int display, int width, int height, int wholeHertz, int* x, int* y,
                          std::string* why);
  // One eye a monitor (dual): after Prepare, the two lit outputs that SDL
  // numbers displays[0] (the left eye's) and displays[1] switched to their
  // fastest width x height modes at one rate (at rate, within half a hertz,
  // where rate > 0), the other outputs as they are; the window is to span
  // the box around both. False with the reason in *why (fewer than two lit
  // outputs, one named twice, no mode both offer, no XRandR 1.2); End gives
  // back whatever was changed. Focus and stops take and give back both, as
  // for one output.
  bool SwitchDual(const int displays[2], int width, int height, double rate, X11DualPlaces* out,
                  std::string* why, const X11DualAdvice& advice);
  // Once switched: another client that destroys the window or turns its
  // output off ends the program, the configuration given back.
  void Watch();
  // The same for a window on the desktop (--window), where nothing is
  // switched: another client that destroys it ends the program, status 1.
  // End ends the watch.
  void WatchWindow(SDL_Window* window);
  // Just before SDL gives the desktop's mode back: XRandR errors of SDL's
  // restore go unsaid, since End (or GiveBackForStop) puts the recorded
  // configuration back after it and says so when that fails. (SDL sets the
  // screen's size to the mode's, which with an output that is not at the
  // screen's top-left leaves that output's CRTC out of the screen.)
  void Leaving();
  // For a stop of the process, after Leaving and SDL's restore: the
  // recorded configuration put back as the end puts it (a deleted desktop
  // mode made again, so that the desktop is lit while the program is
  // stopped), the watch, the watchdog and the lock kept.
  void GiveBackForStop();
  // After the stop: the program's mode taken again on its output (both,
  // with one eye an output); *x, *y its place (the box around both). False
  // with the reason in *why, and where the switch is not the program's own.
  bool TakeAgainAfterStop(int* x, int* y, std::string* why);
  // Once SDL has left full screen, or the switch failed: puts the recorded
  // configuration back where it differs, dismisses the watchdog, releases
  // the lock. Does nothing when nothing was prepared.
  void End();

  // True while the switch is the program's own (one output, or both of
  // dual), until End.
  bool OwnSwitch() const;
  // True while that switch is dual's, of two outputs.
  bool DualSwitch() const;

 private:
  // The X error handlers and the toolbox's questions, which read the
  // registered X side (x11_full_screen.cpp).
  friend struct X11HeldFullScreen;
  // The outputs that show the picture after the switch, with their CRTCs.
  struct Lit {
    RRCrtc crtc;
    std::string output;
    int x, y;
  };

  std::vector<RRCrtc> OwnCrtcs() const;
  bool GiveBackConfiguration(bool* asRecorded);
  void EndCheck();
  [[noreturn]] void EndProgram(const std::string& why);
  bool LitOutputTurnedOff(std::string* output);
  std::string GiveBackCommand();
  bool SwitchPlace(XrrOutputPlace* place, RRMode mode, std::string* why);
  void SetSecondQuitLine();
  bool SwitchAgain(std::string* why);
  void GivenBackForAWhile(bool restored);
  void ShownBox(int* x, int* y, int* width, int* height) const;
  void FollowFocus(const SDL_WindowEvent& event);
  void KeepOverOutput(const XConfigureEvent& event);
  void NoticeWatchdogEnd();
  void Reset();
  static int OnSdlEvent(void* self, SDL_Event* event);

  std::function<void()> endingStep_;

  // What the X side holds, all of it reset in one assignment.
  struct State {
    Display* dpy = nullptr;
    Window window = None;
    Window root = None;
    int rrEventBase = 0;
    // XRandR's request code, and whether SDL is giving the mode back.
    int rrOpcode = 0;
    bool leaving = false;
    // The configuration before the switch, when XRandR 1.2 could read it.
    bool saved = false;
    XrrScreenState before;
    // Whether a mode is switched, and so the configuration given back.
    bool switched = false;
    // Whether the display is the desktop's as the user has it (not switched,
    // or given back in full), and so what the next switch records.
    bool desktopShown = true;
    std::vector<Lit> lit;
    bool watching = false;
    // A window on the desktop (--window): nothing prepared, only watched.
    bool windowed = false;
    // The xrandr command that gives the recorded configuration back by hand.
    std::string giveBack;
    // The program's own switch: the output and its mode, and whether the
    // output shows it now (not while stopped or while another window has
    // the focus).
    bool ownSwitch = false;
    bool ownShowing = false;
    XrrOutputPlace place;
    RRMode mode = None;
    unsigned modeWidth = 0, modeHeight = 0;
    // One eye a monitor: the right eye's output and its mode, switched with
    // the left eye's (place), the window spanning both.
    bool dual = false;
    XrrOutputPlace second;
    RRMode secondMode = None;
    // A mode added for the switch (frame packing's from the EDID), removed
    // once the configuration is given back.
    bool added = false;
  };
  State s_;
};

#endif
