// The self-check that STEREOTEST_CHECK asks for: one eye image of the frame
// about to be presented, read back from its back buffer, compared with what
// the renderer draws into that eye.
//
// It reads the program's picture (colours, the blue-line eye code) from the
// application's eye_picture.h, the one place it is written, and knows where
// the square and the text lie, because it checks that the display system
// kept the two back buffers apart, which only a known picture can show. It
// reads through glReadBuffer's stereo names, so real and emulated back
// buffers are read alike. The run of the check is kept here too: the frames
// counted, the report on standard output and the exit status it calls for;
// the context layer says when a stereo frame is about to be presented.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "eye_picture.h"
#include "outputs/gl_state_guard.h"
#include "stereo_picture.h"
#include "wall/wall.h"

namespace {

// The stereo frames presented so far, and the exit status once the check
// has run (-1 before).
struct GlCheckRun {
  long framesSwapped = 0;
  GLint status = -1;
  // What differed in the presented frames checked so far.
  std::string presentedFaults;
};

GlCheckRun& Run() {
  static GlCheckRun run;
  return run;
}

struct GlRgb {
  int r, g, b;
};

// A colour of the picture as an 8-bit back buffer holds it.
GlRgb GlReadBack(const EyeColour& c) { return {EyeByte(c.red), EyeByte(c.green), EyeByte(c.blue)}; }

// Dithering may move a channel by a step or two on 8-bit buffers.
const int kTolerance = 2;

bool GlNear(const GlRgb& a, const GlRgb& b) {
  return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
         std::abs(a.b - b.b) <= kTolerance;
}

std::string GlRgbText(const GlRgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The columns where blue is, as runs: "columns 0-319", "no column".
std::string GlColumnsText(const std::vector<bool>& blue) {
  std::string text;
  int runs = 0;
  for (size_t x = 0; x < blue.size();) {
    if (!blue[x]) {
      ++x;
      continue;
    }
    size_t end = x;
    while (end + 1 < blue.size() && blue[end + 1]) ++end;
    if (runs < 4) text += (runs ? ", " : "") + std::to_string(x) + "-" + std::to_string(end);
    ++runs;
    x = end + 1;
  }
  if (runs == 0) return "no column";
  if (runs > 4) text += " and " + std::to_string(runs - 4) + " more runs";
  return "columns " + text;
}

// Reads pixels of the read buffer in window coordinates, y upward.
std::vector<GlRgb> GlReadRows(int x, int y, int width, int rows) {
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * rows * 4);
  glReadPixels(x, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  std::vector<GlRgb> pixels(static_cast<size_t>(width) * rows);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]};
  return pixels;
}

}  // namespace

bool CheckClassicEye(GLenum buffer, int width, int height, int mirrored, std::string* report) {
  // The other test pictures are checked against their own table.
  if (StereoPicture() != 0) return CheckPictureEye(buffer, width, height, mirrored, report);
  int eye = buffer == GL_BACK_LEFT ? kLeftEye : kRightEye;
  // Swapped eyes: each buffer is to hold the other eye's picture.
  if (OutputSwapEyes()) eye = eye == kLeftEye ? kRightEye : kLeftEye;
  const GlRgb background = GlReadBack(kEyePictures[eye].background);
  const GlRgb square = GlReadBack(kEyePictures[eye].square);
  const GlRgb blue = GlReadBack(kEyeCodeColour);
  const int lineColumns = EyeCodeColumns(eye, width);
  // Where the picture's pixel (x, y), y upward, is in a mirrored buffer.
  const bool acrossMirrored = (mirrored & kFlipX) != 0, upsideDown = (mirrored & kFlipY) != 0;
  const auto bufferX = [&](int x) { return acrossMirrored ? width - 1 - x : x; };
  const auto bufferY = [&](int y) { return upsideDown ? height - 1 - y : y; };

  // Near the top-right corner: clear of the text (top left and bottom left),
  // of the blue line, and of the square at the default zoom however it is
  // turned. The centre is inside the square at any angle and any zoom-out.
  const int cornerX = bufferX(width - 10), cornerY = bufferY(height - 11);
  GlRgb corner = {0, 0, 0}, centre = {0, 0, 0};
  // The eye code's row and the one inside it, in the buffer's order.
  std::vector<GlRgb> codeRow, nextRow;
  {
    // Pixel transfer and pack state would change what is read; the guard
    // puts the frame's state back, the read buffer included.
    GlStateGuard guard;
    guard.Attributes(GL_PIXEL_MODE_BIT).ClientAttributes(GL_CLIENT_PIXEL_STORE_BIT);
    OutputResetPixelRead();
    glReadBuffer(buffer);
    corner = GlReadRows(cornerX, cornerY, 1, 1)[0];
    centre = GlReadRows(bufferX(width / 2), bufferY(height / 2), 1, 1)[0];
    codeRow = GlReadRows(0, bufferY(0), width, 1);
    nextRow = GlReadRows(0, bufferY(1), width, 1);
  }

  std::vector<std::string> faults;
  if (!GlNear(corner, background))
    faults.push_back("background at " + std::to_string(cornerX) + "," +
                     std::to_string(height - 1 - cornerY) + " expected " + GlRgbText(background) +
                     ", found " + GlRgbText(corner));
  if (!GlNear(centre, square))
    faults.push_back("square at the centre expected " + GlRgbText(square) + ", found " +
                     GlRgbText(centre));
  // Columns as the buffer holds them: mirrored left-right, the line ends
  // at the right edge.
  std::vector<bool> line(width), above(width), wanted(width);
  bool anyAbove = false;
  for (int x = 0; x < width; ++x) {
    line[x] = GlNear(codeRow[x], blue);
    above[x] = GlNear(nextRow[x], blue);
    wanted[x] = bufferX(x) < lineColumns;
    anyAbove = anyAbove || above[x];
  }
  const char* const codeRowName = upsideDown ? "top row (mirrored upside-down)" : "bottom row";
  if (line != wanted)
    faults.push_back(std::string("blue line in the ") + codeRowName + " expected in " +
                     GlColumnsText(wanted) + ", found in " + GlColumnsText(line));
  if (anyAbove)
    faults.push_back(std::string(upsideDown ? "row below" : "row above") +
                     " the blue line expected no blue, found blue in " + GlColumnsText(above));

  *report = faults.empty() ? "ok" : "";
  for (size_t i = 0; i < faults.size(); ++i) *report += (i ? "; " : "") + faults[i];
  return faults.empty();
}

bool CheckFrameDue(long checkFrame) {
  return checkFrame > 0 && Run().status < 0 && ++Run().framesSwapped == checkFrame;
}

void CheckBothEyes(int width, int height, const int mirrored[2]) {
  std::string left, right;
  const bool leftOk = CheckClassicEye(GL_BACK_LEFT, width, height, mirrored[0], &left);
  const bool rightOk = CheckClassicEye(GL_BACK_RIGHT, width, height, mirrored[1], &right);
  std::printf("left: %s\nright: %s\n", left.c_str(), right.c_str());
  Run().status = leftOk && rightOk ? 0 : 2;
  WallNoteCheckDone();
  // The timing picture adds the refreshes missed so far.
  StereoTiming timing;
  StereoGetTiming(&timing);
  if (StereoPicture() == 3 && timing.source != 0)
    std::printf("missed refreshes: %ld (%s)\n", timing.missed,
                timing.source == 1 ? "GLX_OML_sync_control" : "from the swaps' times");
  else if (StereoPicture() == 3)
    std::printf("missed refreshes: not known (no refresh counter and no refresh rate)\n");
  std::fflush(stdout);
}

void CheckExtraLine(const char* name, bool ok, const std::string& report) {
  std::printf("%s: %s\n", name, report.c_str());
  std::fflush(stdout);
  if (!ok) Run().status = 2;
}

void CheckPresentedFrame(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                         int height, int originX, int originY, const int flip[2],
                         const OutputEyePlaces& places) {
  std::string report;
  if (!CheckPresented(output, frame, eyeWidth, eyeHeight, width, height, originX, originY, flip,
                      places, &report))
    Run().presentedFaults += (Run().presentedFaults.empty() ? "" : "; ") + report;
}

void CheckEndPresented(void) {
  const std::string& faults = Run().presentedFaults;
  std::printf("presented: %s\n", faults.empty() ? "ok" : faults.c_str());
  std::fflush(stdout);
  if (!faults.empty()) Run().status = 2;
  Run().presentedFaults.clear();
}

void CheckEndOfContext(long frame, bool emulated) {
  if (frame == 0 || Run().status >= 0) return;
  const long swapped = Run().framesSwapped;
  std::printf(
      "left: not checked, the program quit after %ld of %ld frames\n"
      "right: not checked, the program quit after %ld of %ld frames\n",
      swapped, frame, swapped, frame);
  if (emulated)
    std::printf("presented: not checked, the program quit after %ld of %ld frames\n", swapped,
                frame);
  std::fflush(stdout);
  Run().status = 2;
}

namespace {

GLint GlOwnStatus() {
  if (CoreEndFaultNoted()) return 1;
  if (CoreGetOptions().checkFrame == 0) return 0;
  return Run().status < 0 ? 2 : Run().status;
}

}  // namespace

// On a wall's node the wall's status, which the node's own is part of.
GLint aglSelfCheckStatus(void) { return WallEndStatus(GlOwnStatus()); }
