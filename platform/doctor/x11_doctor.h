// The stereo doctor (--doctor): what the X display offers for quad-buffered
// stereo and why it has none, read without switching anything. Only
// platform files and the doctor's tests include this.
#ifndef STEREOTEST_PLATFORM_X11_DOCTOR_H
#define STEREOTEST_PLATFORM_X11_DOCTOR_H

#include <string>
#include <vector>

#include "x11/x11_outputs.h"

// The doctor's exit statuses.
const int kDoctorStereo = 0;
const int kDoctorNoDisplay = 1;
const int kDoctorNoStereo = 3;

// What came of making the context the program will ask for: a
// double-buffered RGBA visual with quad-buffered stereo, chosen as SDL
// chooses it, a context on it made current on an unmapped window, and
// GL_STEREO read there. A GL may build stereo visuals on request without
// listing any, so this, not the list, says whether the program gets one.
struct DoctorStereoProbe {
  bool tried = false;  // false when the display or its GLX could not be used
  bool ok = false;     // GL_STEREO read true
  std::string visual;  // the chosen visual's id ("0x21"); "" when none was chosen
  std::string why;     // why no stereo context was had; "" when ok
};

struct DoctorFacts {
  std::string display;  // DISPLAY's value
  std::string error;    // why the display or its GLX could not be used; "" when they could
  bool opened = false;
  std::string serverVendor;
  std::string serverVersion;
  bool xwayland = false;
  bool compositing = false;
  std::string compositor;  // the manager's window (and name, when it has one)
  bool glx = false;
  std::string glxClientVendor, glxClientVersion, glxServerVendor, glxServerVersion;
  std::string glVendor, glRenderer, glVersion;  // "" when no context could be made
  int framebufferConfigs = 0;                   // double-buffered RGBA ones
  int stereoConfigs = 0;                        // of those, with quad-buffered stereo
  DoctorStereoProbe stereoProbe;
  std::vector<X11Output> outputs;
};

// Two lit outputs that can both take one mode, for one eye on each (a
// projector an eye): the left eye's output first, in --screen order.
// Rates match within 0.5 Hz, as --mode matches them; a rate of 0 is one
// the server does not give, and matches only another such.
struct DoctorDualPair {
  std::string left, right;  // the outputs' names
  int leftScreen = -1, rightScreen = -1;
  bool at640 = false;  // 640x480 at a rate both offer; the fastest such below
  double left640 = 0, right640 = 0;
  X11Mode largest;  // the largest size both offer at a common rate, at the fastest
  double largestLeft = 0, largestRight = 0;
};

// The pairs of lit outputs that share a mode, from the outputs' facts.
std::vector<DoctorDualPair> DoctorDualPairs(const std::vector<X11Output>& outputs);
// The report's "dual: " lines: one a pair, or one saying why there is none.
std::string DoctorDualText(const std::vector<X11Output>& outputs);

// Reads the facts of the display that DISPLAY names.
DoctorFacts DoctorExamine(void);
// The advice for each cause found, most likely first.
std::vector<std::string> DoctorAdvice(const DoctorFacts& facts);
int DoctorStatus(const DoctorFacts& facts);
std::string DoctorText(const DoctorFacts& facts);
std::string DoctorJson(const DoctorFacts& facts);

#endif
