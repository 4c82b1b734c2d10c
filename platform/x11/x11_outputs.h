// The X screen's outputs as XRandR 1.2 tells them, numbered as SDL numbers
// its displays: the outputs that are not disconnected and drive a CRTC, the
// primary first, the others in the server's order. Shared by the doctor
// and by the full-screen mode's choice of a rate (X11RatesOfMode, in
// x11/x11.h): the X11 folder and the doctor include this.
#ifndef STEREOTEST_PLATFORM_X11_OUTPUTS_H
#define STEREOTEST_PLATFORM_X11_OUTPUTS_H

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "x11/x11.h"

struct X11Mode {
  int width = 0;
  int height = 0;
  double refresh = 0;  // hertz; 0 when the server does not say (Xvfb)
};

struct X11Output {
  std::string name;
  bool connected = false;
  int screen = -1;   // SDL's display index, -1 when SDL lists no display for it
  bool lit = false;  // drives a CRTC: the current mode below is its
  X11Mode current;
  std::vector<X11Mode> modes;       // as the server lists them, preferred first
  bool hasEdid = false;             // the output has an EDID property
  std::vector<unsigned char> edid;  // its bytes, as many as the property holds
  bool nonDesktop = false;          // RandR's non-desktop property (a headset)
};

// An output's 8-bit property (EDID) as bytes; false when it has none.
bool X11ReadOutputBytes(Display* dpy, XID output, const char* property,
                        std::vector<unsigned char>* bytes);

// The outputs of dpy's default screen; empty without XRandR 1.2.
std::vector<X11Output> X11ReadOutputs(Display* dpy);
// Whether the server is Xwayland: its extension, or (older servers) the
// names it gives its outputs.
bool X11IsXwayland(Display* dpy);

#endif
