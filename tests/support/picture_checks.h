// What the program's picture should hold on the screen, in the full-screen
// mode's 640x480 at the screen's top left: the eye picture's colours by
// what a user sees, waiting for the picture, rows of one colour, the
// overlay's text lines, frames that keep coming. (The colours themselves
// come from the program's eye_picture.h through rgb.h.)
#ifndef STEREOTEST_TESTS_SUPPORT_PICTURE_CHECKS_H
#define STEREOTEST_TESTS_SUPPORT_PICTURE_CHECKS_H

#include <string>
#include <vector>

#include "rgb.h"
#include "screen_grab.h"
#include "x_display.h"

namespace support {

const int kScreenWidth = 640;
const int kScreenHeight = 480;

inline const Rgb kDarkRed = BackgroundOf(kLeftEye);
inline const Rgb kDarkBlue = BackgroundOf(kRightEye);
inline const Rgb kYellow = SquareOf(kLeftEye);
inline const Rgb kCyan = SquareOf(kRightEye);
inline const Rgb kBlue = EyeCodeBlue();
inline const Rgb kWhite = OverlayWhite();
// The eye code's columns in the bottom row of the full-screen mode.
inline const int kLeftLine = EyeCodeColumns(kLeftEye, kScreenWidth);
inline const int kRightLine = EyeCodeColumns(kRightEye, kScreenWidth);

// One point of the screen and the colour it should show.
struct Probe {
  int x, y;
  Rgb colour;
};

// The left eye alone (STEREO_EMULATION=left): its background at the left
// edge, its square in the middle.
inline const std::vector<Probe> kLeftShowing = {{2, 240, kDarkRed}, {320, 240, kYellow}};

// Grabs the full-screen mode's part of the screen until it is 640x480 and
// shows the probes' colours, for at most seconds. False, with why (what
// the probes saw last), when it does not.
bool WaitForPicture(XDisplay& x, const std::vector<Probe>& probes, double seconds, Shot* shot,
                    std::string* why);

// The first column of row y, in [from, to), that is not want; -1 if none.
int FirstMismatch(const Shot& shot, int y, int from, int to, const Rgb& want);

// Where the four overlay lines sit: the baselines of the FPS line and of
// the three lines at the bottom (mode, vendor, renderer).
const int kBaselines[4] = {12, kScreenHeight - 27, kScreenHeight - 15, kScreenHeight - 3};
extern const char* const kLineNames[4];

bool IsWhite(const Rgb& c);
// Light enough for text that the emulation squeezed into its background.
bool IsLight(const Rgb& c);

// Checks that the line on baseline has text that starts at column left of
// the span [from, to): glyph pixels on the nine rows above it and none
// before left.
void ExpectTextLine(const Shot& shot, int baseline, int from, int to, int left, const char* name,
                    bool (*isText)(const Rgb&));

// True when the top-left 640x480 changes between a few shots: frames are
// drawn.
bool FramesAreDrawn(XDisplay& x);

}  // namespace support

#endif
