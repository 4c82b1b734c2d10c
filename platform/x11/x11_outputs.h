// The X screen's outputs as XRandR 1.2 tells them, numbered as --screen
// numbers them: the lit outputs (a CRTC with a mode), the primary first,
// the others in the server's order. An output forced on while it reports
// itself disconnected (a projector behind a switch or a long cable without
// hot-plug) is lit too; SDL, which passes over disconnected outputs, then
// numbers its displays otherwise, and the program's own switch uses these
// numbers and lists. Shared by the doctor and by the full-screen mode's
// choice (X11OwnSwitchModes, X11RatesOfMode, in x11/x11.h): the X11 folder
// and the doctor include this.
#ifndef STEREOTEST_PLATFORM_X11_OUTPUTS_H
#define STEREOTEST_PLATFORM_X11_OUTPUTS_H

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "x11/x11.h"

struct X11Output {
  std::string name;
  bool connected = false;
  int screen = -1;   // its --screen number, -1 when it is not lit
  bool lit = false;  // drives a CRTC: the current mode below is its
  X11Mode current;
  int x = 0, y = 0;                 // while lit, its CRTC's place on the screen
  bool turned = false;              // while lit, its CRTC turned a quarter (rows become columns)
  std::vector<X11Mode> modes;       // as the server lists them, preferred first
  bool hasEdid = false;             // the output has an EDID property
  std::vector<unsigned char> edid;  // its bytes, as many as the property holds
  bool nonDesktop = false;          // RandR's non-desktop property (a headset)
};

// An output's 8-bit property (EDID) as bytes; false when it has none.
bool X11ReadOutputBytes(Display* dpy, XID output, const char* property,
                        std::vector<unsigned char>* bytes);

// A rectangle of the screen's pixels.
struct X11Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
// What an output at x, y (turned a quarter, or not) covers at a mode of
// width x height.
X11Rect X11Covered(int x, int y, int width, int height, bool turned);
// Whether two rectangles share a pixel.
bool X11Overlap(const X11Rect& a, const X11Rect& b);
// For one eye an output: "" when the two outputs, at their places, cover
// no pixel in common at a mode of width x height; otherwise the line that
// says so and the xrandr command that puts the right eye's beside the
// left eye's (--right-of where the left one's current mode leaves room,
// else --pos). leftNow is what the left eye's output covers now.
std::string X11DualOverlapText(const std::string& left, const X11Rect& leftNow, bool leftTurned,
                               const std::string& right, int rightX, int rightY, bool rightTurned,
                               int width, int height);

// The outputs of dpy's default screen; empty without XRandR 1.2. The
// displays' facts (hasEdid, edid, nonDesktop: two property requests an
// output) only withDisplays, for the doctor: the set-up does not need them.
std::vector<X11Output> X11ReadOutputs(Display* dpy, bool withDisplays = false);
// Whether the server is Xwayland: its extension, or (older servers) the
// names it gives its outputs.
bool X11IsXwayland(Display* dpy);

#endif
