/* The test pictures beside the classic one, written down once as flat
   rectangles over a background in each eye's image: the renderer draws
   them, the platform's self-check compares each read-back eye with them
   pixel for pixel, and the tests expect what they say. Coordinates are
   pixels from the top-left of an eye image of width x height; a rectangle
   covers columns x0 to x1 - 1 and rows y0 to y1 - 1, and later rectangles
   cover earlier ones.

   The overlay's lines take the rows above kPictureTop and below
   PictureBottom(height), and the eye code the bottom row; the pictures keep
   to the rows between. Reads as C++ only. */
#ifndef STEREOTEST_TEST_PICTURES_H
#define STEREOTEST_TEST_PICTURES_H

#include <math.h>
#include <string.h>

#include "eye_picture.h"

enum {
  kPictureClassic = 0,
  kPictureIdentify,
  kPictureCrosstalk,
  kPictureTiming,
  kPictureGrid,
  kPictureWall,
  kPictureCount
};

static const char* const kPictureNames[kPictureCount] = {"classic", "identify", "crosstalk",
                                                         "timing",  "grid",     "wall"};

/* The light-meter fields of the crosstalk picture, which fill each eye with
   one colour: off, the left eye white and the right black, the reverse,
   both black. */
enum { kFieldOff = 0, kFieldLeftWhite, kFieldRightWhite, kFieldBothBlack, kFieldCount };

/* The overlay's rows: five text lines at the top (baselines 12 to 60, 12
   apart) and three above the eye code at the bottom. */
static const int kPictureTop = 68;
static inline int PictureBottom(int height) { return height - 44; }

typedef struct PictureRect {
  int x0, y0, x1, y1;
  EyeColour colour;
} PictureRect;

static const EyeColour kPictureBlack = {0.0f, 0.0f, 0.0f};
static const EyeColour kPictureWhite = {1.0f, 1.0f, 1.0f};
/* The identify picture's background: dark, so that its white letters and
   shapes get through any colour filter. */
static const EyeColour kIdentifyBackground = {0.12f, 0.12f, 0.12f};
/* The timing picture's track: the cells' ticks, in both eyes. */
static const EyeColour kTimingTick = {0.35f, 0.35f, 0.35f};

/* The crosstalk scale: 0 % to 20 % of full luminance in 2 % steps. */
enum { kCrosstalkPatches = 11 };
static inline float CrosstalkShare(int patch) { return 0.02f * (float)patch; }

/* A linear luminance share as the sRGB curve encodes it, 0 to 1. */
static inline float SrgbEncode(float linear) {
  if (linear <= 0.0031308f) return 12.92f * linear;
  return 1.055f * powf(linear, 1.0f / 2.4f) - 0.055f;
}

/* The 8-bit code of a scale patch: 2 % is 39, 20 % is 124. */
static inline int CrosstalkCode(int patch) { return EyeByte(SrgbEncode(CrosstalkShare(patch))); }

/* The four bars of the crosstalk picture: white, red, green, blue. */
static const EyeColour kCrosstalkBars[4] = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

/* The timing picture's track: one cell a presented stereo frame. */
enum { kTimingCells = 32 };

/* The block letters of the identify picture's labels, 5 columns by 7 rows,
   a row a byte with its top bit the leftmost column. */
static inline const unsigned char* PictureGlyph(char c) {
  static const unsigned char kL[7] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF8};
  static const unsigned char kE[7] = {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8};
  static const unsigned char kF[7] = {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x80};
  static const unsigned char kT[7] = {0xF8, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  static const unsigned char kR[7] = {0xF0, 0x88, 0x88, 0xF0, 0xA0, 0x90, 0x88};
  static const unsigned char kI[7] = {0x70, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70};
  static const unsigned char kG[7] = {0x70, 0x88, 0x80, 0xB8, 0x88, 0x88, 0x70};
  static const unsigned char kH[7] = {0x88, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88};
  switch (c) {
    case 'L':
      return kL;
    case 'E':
      return kE;
    case 'F':
      return kF;
    case 'T':
      return kT;
    case 'R':
      return kR;
    case 'I':
      return kI;
    case 'G':
      return kG;
    case 'H':
      return kH;
    default:
      return 0;
  }
}

/* Where each eye's label goes: LEFT centred in the left third, RIGHT in the
   right third, both of one letter size (a unit a glyph pixel). */
static inline int IdentifyUnit(int width) {
  const int unit = (width / 3 - 16) / 29;
  return unit < 1 ? 1 : unit;
}
static inline const char* IdentifyLabel(int eye) { return eye == kLeftEye ? "LEFT" : "RIGHT"; }
static inline void IdentifyLabelPlace(int eye, int width, int height, int* x, int* y) {
  const int unit = IdentifyUnit(width);
  const int letters = (int)strlen(IdentifyLabel(eye));
  const int wide = (letters * 6 - 1) * unit;
  const int third = width / 3;
  *x = (eye == kLeftEye ? 0 : width - third) + (third - wide) / 2;
  *y = height / 2 - 7 * unit / 2;
}

/* The disparity of the identify picture's shapes, in pixels each way. */
static inline int IdentifyShift(int width) { return width / 64 < 2 ? 2 : width / 64; }
/* The shapes' size, and the centres of the solid square (in front of the
   screen when the eyes are right) and the hollow frame (behind it). */
static inline int IdentifySide(int height) { return height / 8; }
static inline int IdentifyFrontY(int height) { return kPictureTop + (height - 100) / 5; }
static inline int IdentifyBehindY(int height) { return PictureBottom(height) - (height - 100) / 5; }
/* The horizontal shift of each eye's shape: the square is drawn further
   right in the left eye (crossed: in front), the frame further left
   (uncrossed: behind). */
static inline int IdentifyFrontShift(int eye, int width) {
  return eye == kLeftEye ? IdentifyShift(width) : -IdentifyShift(width);
}

/* The crosstalk picture's rows: four bars in each half, top to bottom. */
static inline void CrosstalkRow(int bar, int height, int* y0, int* y1) {
  const int span = (PictureBottom(height) - kPictureTop) / 4;
  *y0 = kPictureTop + bar * span + span / 6;
  *y1 = kPictureTop + (bar + 1) * span - span / 6;
}
/* In a half of the screen (0 the left, whose bars are the left eye's), the
   bar's columns and each patch's. */
static inline void CrosstalkBarColumns(int half, int width, int* x0, int* x1) {
  const int w = width / 2;
  *x0 = half * w + w / 40;
  *x1 = half * w + w / 40 + w * 3 / 10;
}
static inline void CrosstalkPatchColumns(int half, int patch, int width, int* x0, int* x1) {
  const int w = width / 2;
  const int first = half * w + w / 40 + w * 3 / 10 + w / 40;
  const int pitch = (half * w + w - w / 40 - first) / kCrosstalkPatches;
  *x0 = first + patch * pitch;
  *x1 = *x0 + pitch - (pitch > 4 ? 2 : 0);
}

/* The timing picture's rows: the left eye's marker in the upper, the right
   eye's in the lower; and the track's cells. */
static inline void TimingRow(int eye, int height, int* y0, int* y1) {
  const int span = (PictureBottom(height) - kPictureTop) / 2;
  const int top = kPictureTop + eye * span;
  *y0 = top + span / 4;
  *y1 = top + span * 3 / 4;
}
static inline void TimingCell(int cell, int width, int* x0, int* x1) {
  const int left = width / 16;
  const int pitch = (width - 2 * left) / kTimingCells;
  *x0 = left + cell * pitch;
  *x1 = *x0 + pitch - (pitch > 4 ? 2 : 0);
}

/* The state a picture is drawn in: the step of the timing marker (the
   stereo frames presented before this one, on a wall the wall's frame
   number), the light-meter field and the wall picture's lines (its node,
   host, display and output, a line each, '\n' between; null for none). */
typedef struct PictureFrame {
  int picture;
  long step;
  int field;
  const char* wallText;
} PictureFrame;

/* The background of an eye's image. */
static inline EyeColour PictureBackground(const PictureFrame* frame, int eye) {
  switch (frame->picture) {
    case kPictureIdentify:
      return kIdentifyBackground;
    case kPictureWall:
      return kEyePictures[eye].background;
    case kPictureCrosstalk:
      if (frame->field == kFieldLeftWhite && eye == kLeftEye) return kPictureWhite;
      if (frame->field == kFieldRightWhite && eye == kRightEye) return kPictureWhite;
      return kPictureBlack;
    default:
      return kPictureBlack;
  }
}

static inline int PictureAdd(PictureRect* out, int count, int max, int x0, int y0, int x1, int y1,
                             EyeColour colour) {
  if (count < max) {
    PictureRect r = {x0, y0, x1, y1, colour};
    out[count] = r;
  }
  return count + 1;
}

/* The grid picture, for registering two projectors (or monitors) on one
   screen: the same geometry in both eyes, each eye in its own colour, so
   that where the two images lie exactly over each other the lines add up
   to white and any offset, rotation or keystone shows as red and cyan
   lines apart. One-pixel lines every kGridPitch pixels from the top-left
   corner and along the picture's four edges; at every kGridCrossPitch
   pixels a cross 3 pixels thick, numbered 1, 2, ... in reading order
   below-right of it in seven-segment digits; L-shaped marks in the four
   corners; a one-pixel cross in a square ring at the screen's centre. */
static const EyeColour kGridColours[2] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}};
enum { kGridPitch = 32, kGridCrossPitch = 128 };
/* A cross's arms from its centre, and where its number starts. */
enum { kGridCrossArm = 8, kGridLabelOffset = 5 };
/* The digits' stroke, and a digit's width and height in strokes. */
enum { kGridStroke = 2, kGridDigitWide = 5, kGridDigitHigh = 9 };
/* The corner marks' arms and thickness, the centre's arms and ring. */
enum { kGridCornerArm = 24, kGridCornerThick = 3, kGridCentreArm = 24, kGridCentreRing = 12 };

/* The lit segments of a seven-segment digit: bit 0 the top, 1 upper right,
   2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 the middle. */
static inline int GridDigitSegments(int digit) {
  static const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                              0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  return kSegments[digit % 10];
}

/* The width of a number's label in pixels. */
static inline int GridLabelWidth(int number) {
  int digits = 1;
  for (int n = number; n >= 10; n /= 10) ++digits;
  return digits * (kGridDigitWide + 1) * kGridStroke - kGridStroke;
}

/* The numbered crosses: centres on multiples of kGridCrossPitch, the
   cross and its number inside the picture's rows and the screen's
   columns, none on the centre mark. Gives whether (x, y) is one. */
static inline bool GridCrossAt(int x, int y, int number, int width, int height) {
  if (x % kGridCrossPitch != 0 || y % kGridCrossPitch != 0) return false;
  if (x - kGridCrossArm < 0 || y - kGridCrossArm < kPictureTop) return false;
  if (x + kGridLabelOffset + GridLabelWidth(number) > width) return false;
  if (y + kGridLabelOffset + kGridDigitHigh * kGridStroke > PictureBottom(height)) return false;
  if (x == width / 2 && y == height / 2) return false;
  return true;
}

/* The rectangles of a number in seven-segment digits from (x, y). */
static inline int GridNumber(int number, int x, int y, EyeColour c, PictureRect* out, int n,
                             int max) {
  char text[16];
  int len = 0;
  do {
    text[len++] = (char)('0' + number % 10);
    number /= 10;
  } while (number > 0 && len < 15);
  const int t = kGridStroke, w = kGridDigitWide * t, h = kGridDigitHigh * t, mid = h / 2 - t / 2;
  for (int i = len - 1; i >= 0; --i, x += w + t) {
    const int s = GridDigitSegments(text[i] - '0');
    if (s & 0x01) n = PictureAdd(out, n, max, x, y, x + w, y + t, c);
    if (s & 0x02) n = PictureAdd(out, n, max, x + w - t, y, x + w, y + mid + t, c);
    if (s & 0x04) n = PictureAdd(out, n, max, x + w - t, y + mid, x + w, y + h, c);
    if (s & 0x08) n = PictureAdd(out, n, max, x, y + h - t, x + w, y + h, c);
    if (s & 0x10) n = PictureAdd(out, n, max, x, y + mid, x + t, y + h, c);
    if (s & 0x20) n = PictureAdd(out, n, max, x, y, x + t, y + mid + t, c);
    if (s & 0x40) n = PictureAdd(out, n, max, x, y + mid, x + w, y + mid + t, c);
  }
  return n;
}

/* The grid picture's rectangles in an eye's colour. */
static inline int GridRects(int eye, int width, int height, PictureRect* out, int max) {
  const EyeColour c = kGridColours[eye];
  const int top = kPictureTop, bottom = PictureBottom(height);
  int n = 0;
  for (int x = 0; x < width; x += kGridPitch) n = PictureAdd(out, n, max, x, top, x + 1, bottom, c);
  n = PictureAdd(out, n, max, width - 1, top, width, bottom, c);
  for (int y = (top + kGridPitch - 1) / kGridPitch * kGridPitch; y < bottom; y += kGridPitch)
    n = PictureAdd(out, n, max, 0, y, width, y + 1, c);
  n = PictureAdd(out, n, max, 0, top, width, top + 1, c);
  n = PictureAdd(out, n, max, 0, bottom - 1, width, bottom, c);
  /* The corners' marks: an L along the screen's side and the picture's
     top or bottom edge. */
  const int arm = kGridCornerArm, thick = kGridCornerThick;
  for (int corner = 0; corner < 4; ++corner) {
    const int x0 = corner % 2 == 0 ? 0 : width - arm;
    const int y0 = corner < 2 ? top : bottom - thick;
    const int sx = corner % 2 == 0 ? 0 : width - thick;
    const int sy = corner < 2 ? top : bottom - arm;
    n = PictureAdd(out, n, max, x0, y0, x0 + arm, y0 + thick, c);
    n = PictureAdd(out, n, max, sx, sy, sx + thick, sy + arm, c);
  }
  /* The centre: a one-pixel cross in a one-pixel square ring. */
  const int cx = width / 2, cy = height / 2, ca = kGridCentreArm, r = kGridCentreRing;
  n = PictureAdd(out, n, max, cx - ca, cy, cx + ca + 1, cy + 1, c);
  n = PictureAdd(out, n, max, cx, cy - ca, cx + 1, cy + ca + 1, c);
  n = PictureAdd(out, n, max, cx - r, cy - r, cx + r + 1, cy - r + 1, c);
  n = PictureAdd(out, n, max, cx - r, cy + r, cx + r + 1, cy + r + 1, c);
  n = PictureAdd(out, n, max, cx - r, cy - r, cx - r + 1, cy + r + 1, c);
  n = PictureAdd(out, n, max, cx + r, cy - r, cx + r + 1, cy + r + 1, c);
  /* The numbered crosses, in reading order. */
  int number = 1;
  const int a = kGridCrossArm;
  for (int y = 0; y < bottom; y += kGridCrossPitch)
    for (int x = 0; x < width; x += kGridCrossPitch) {
      if (!GridCrossAt(x, y, number, width, height)) continue;
      n = PictureAdd(out, n, max, x - a, y - 1, x + a + 1, y + 2, c);
      n = PictureAdd(out, n, max, x - 1, y - a, x + 2, y + a + 1, c);
      n = GridNumber(number++, x + kGridLabelOffset, y + kGridLabelOffset, c, out, n, max);
    }
  return n;
}

/* The wall picture, to be read across a room and by a camera or a
   photodiode: each eye in its own colours (the classic picture's
   background and square colours), the eye's name and the node's lines in
   block letters, each line as large as the width lets it be, and under
   them the frame number as a code of kWallCodeBits cells, the highest bit
   first, between two cells always lit: a lit cell a one, a black cell a
   zero; the last bit changes every frame. */
enum { kWallCodeBits = 16, kWallLines = 4 };

/* The wall picture's letters, 5 columns by 7 rows as PictureGlyph's; a
   character without one is drawn as '?', lower case as upper case. */
static inline const unsigned char* WallGlyph(char c) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-_/?";
  static const unsigned char kGlyphs[][7] = {
      {0x70, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88}, {0xF0, 0x88, 0x88, 0xF0, 0x88, 0x88, 0xF0},
      {0x70, 0x88, 0x80, 0x80, 0x80, 0x88, 0x70}, {0xE0, 0x90, 0x88, 0x88, 0x88, 0x90, 0xE0},
      {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8}, {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x80},
      {0x70, 0x88, 0x80, 0xB8, 0x88, 0x88, 0x70}, {0x88, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88},
      {0x70, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70}, {0x38, 0x10, 0x10, 0x10, 0x10, 0x90, 0x60},
      {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF8},
      {0x88, 0xD8, 0xA8, 0xA8, 0x88, 0x88, 0x88}, {0x88, 0x88, 0xC8, 0xA8, 0x98, 0x88, 0x88},
      {0x70, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70}, {0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80, 0x80},
      {0x70, 0x88, 0x88, 0x88, 0xA8, 0x90, 0x68}, {0xF0, 0x88, 0x88, 0xF0, 0xA0, 0x90, 0x88},
      {0x78, 0x80, 0x80, 0x70, 0x08, 0x08, 0xF0}, {0xF8, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
      {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70}, {0x88, 0x88, 0x88, 0x88, 0x88, 0x50, 0x20},
      {0x88, 0x88, 0x88, 0xA8, 0xA8, 0xA8, 0x50}, {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88},
      {0x88, 0x88, 0x88, 0x50, 0x20, 0x20, 0x20}, {0xF8, 0x08, 0x10, 0x20, 0x40, 0x80, 0xF8},
      {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70},
      {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8}, {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70},
      {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10}, {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70},
      {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70}, {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40},
      {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60}, {0x00, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
      {0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8},
      {0x08, 0x08, 0x10, 0x20, 0x40, 0x80, 0x80}, {0x70, 0x88, 0x08, 0x10, 0x20, 0x00, 0x20}};
  static const unsigned char kSpace[7] = {0, 0, 0, 0, 0, 0, 0};
  if (c == ' ') return kSpace;
  if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  const char* at = strchr(kChars, c);
  if (c == '\0' || at == 0) at = strchr(kChars, '?');
  return kGlyphs[at - kChars];
}

/* The wall picture's rows: the lines above, the code below. */
static inline int WallCodeTop(int height) {
  return PictureBottom(height) - (PictureBottom(height) - kPictureTop) / 5;
}
/* A line of len letters in the band of rows y0 to y1: its unit (a glyph
   pixel's side) and its top-left, centred. */
static inline void WallLinePlace(int len, int width, int y0, int y1, int* unit, int* x, int* y) {
  const int wide = (width - width / 16) / (len > 0 ? 6 * len - 1 : 1);
  const int high = (y1 - y0) / 9;
  *unit = wide < high ? wide : high;
  if (*unit < 1) *unit = 1;
  *x = (width - (6 * len - 1) * *unit) / 2;
  *y = y0 + (y1 - y0 - 7 * *unit) / 2;
}
/* The code's cell i (0 and kWallCodeBits + 1 the lit guards). */
static inline void WallCodeCell(int i, int width, int height, int* x0, int* y0, int* x1, int* y1) {
  const int left = width / 16, pitch = (width - 2 * left) / (kWallCodeBits + 2);
  const int top = WallCodeTop(height), bottom = PictureBottom(height);
  *x0 = left + i * pitch;
  *x1 = *x0 + pitch - (pitch > 6 ? 3 : 0);
  *y0 = top + (bottom - top) / 6;
  *y1 = bottom - (bottom - top) / 6;
}
/* Whether the code's cell i is lit for frame step. */
static inline bool WallCodeLit(int i, long step) {
  if (i == 0 || i == kWallCodeBits + 1) return true;
  return ((unsigned long)step >> (kWallCodeBits - i)) & 1u;
}

static inline int WallRects(const PictureFrame* frame, int eye, int width, int height,
                            PictureRect* out, int max) {
  const EyeColour c = kEyePictures[eye].square;
  /* The lines: the eye's name, then the node's. */
  const char* lines[kWallLines] = {eye == kLeftEye ? "LEFT" : "RIGHT", "", "", ""};
  int lengths[kWallLines] = {(int)strlen(lines[0]), 0, 0, 0};
  int count = 1;
  for (const char* t = frame->wallText; t && *t && count < kWallLines; ++count) {
    const char* end = strchr(t, '\n');
    lines[count] = t;
    lengths[count] = end ? (int)(end - t) : (int)strlen(t);
    t = end ? end + 1 : t + lengths[count];
  }
  const int top = kPictureTop, band = (WallCodeTop(height) - kPictureTop) / kWallLines;
  int n = 0;
  for (int l = 0; l < count; ++l) {
    int unit = 0, x = 0, y = 0;
    WallLinePlace(lengths[l], width, top + l * band, top + (l + 1) * band, &unit, &x, &y);
    for (int k = 0; k < lengths[l]; ++k, x += 6 * unit) {
      const unsigned char* glyph = WallGlyph(lines[l][k]);
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          if (!(glyph[row] & (0x80 >> col))) continue;
          /* A run of lit columns as one rectangle. */
          int run = 1;
          while (col + run < 5 && (glyph[row] & (0x80 >> (col + run)))) ++run;
          n = PictureAdd(out, n, max, x + col * unit, y + row * unit, x + (col + run) * unit,
                         y + (row + 1) * unit, c);
          col += run - 1;
        }
    }
  }
  for (int i = 0; i < kWallCodeBits + 2; ++i) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    WallCodeCell(i, width, height, &x0, &y0, &x1, &y1);
    n = PictureAdd(out, n, max, x0, y0, x1, y1, WallCodeLit(i, frame->step) ? c : kPictureBlack);
  }
  return n;
}

/* The rectangles of an eye's image over its background, in drawing order;
   gives how many there are, of which at most max are written (max 0 asks
   for the count alone). */
static inline int PictureRects(const PictureFrame* frame, int eye, int width, int height,
                               PictureRect* out, int max) {
  int n = 0;
  switch (frame->picture) {
    case kPictureIdentify: {
      int x = 0, y = 0;
      const int unit = IdentifyUnit(width);
      IdentifyLabelPlace(eye, width, height, &x, &y);
      for (const char* c = IdentifyLabel(eye); *c; ++c, x += 6 * unit) {
        const unsigned char* glyph = PictureGlyph(*c);
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (glyph[row] & (0x80 >> col))
              n = PictureAdd(out, n, max, x + col * unit, y + row * unit, x + (col + 1) * unit,
                             y + (row + 1) * unit, kPictureWhite);
      }
      const int side = IdentifySide(height), shift = IdentifyFrontShift(eye, width);
      const int cx = width / 2, border = side / 6 < 2 ? 2 : side / 6;
      const int fy = IdentifyFrontY(height), by = IdentifyBehindY(height);
      /* The solid square, in front. */
      n = PictureAdd(out, n, max, cx + shift - side / 2, fy - side / 2, cx + shift + side / 2,
                     fy + side / 2, kPictureWhite);
      /* The hollow frame, behind: shifted the other way. */
      const int bx0 = cx - shift - side / 2, bx1 = cx - shift + side / 2;
      const int by0 = by - side / 2, by1 = by + side / 2;
      n = PictureAdd(out, n, max, bx0, by0, bx1, by0 + border, kPictureWhite);
      n = PictureAdd(out, n, max, bx0, by1 - border, bx1, by1, kPictureWhite);
      n = PictureAdd(out, n, max, bx0, by0 + border, bx0 + border, by1 - border, kPictureWhite);
      n = PictureAdd(out, n, max, bx1 - border, by0 + border, bx1, by1 - border, kPictureWhite);
      return n;
    }
    case kPictureCrosstalk: {
      if (frame->field != kFieldOff) return 0;
      for (int half = 0; half < 2; ++half) {
        /* The half's bars belong to the eye of its side; its scales to the
           other eye, which should see nothing of the bars. */
        const bool bars = half == eye;
        for (int bar = 0; bar < 4; ++bar) {
          int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
          CrosstalkRow(bar, height, &y0, &y1);
          if (bars) {
            CrosstalkBarColumns(half, width, &x0, &x1);
            n = PictureAdd(out, n, max, x0, y0, x1, y1, kCrosstalkBars[bar]);
            continue;
          }
          for (int patch = 0; patch < kCrosstalkPatches; ++patch) {
            const float v = (float)CrosstalkCode(patch) / 255.0f;
            const EyeColour bright = kCrosstalkBars[bar];
            const EyeColour c = {bright.red * v, bright.green * v, bright.blue * v};
            CrosstalkPatchColumns(half, patch, width, &x0, &x1);
            n = PictureAdd(out, n, max, x0, y0, x1, y1, c);
          }
        }
      }
      return n;
    }
    case kPictureGrid:
      return GridRects(eye, width, height, out, max);
    case kPictureWall:
      return WallRects(frame, eye, width, height, out, max);
    case kPictureTiming: {
      for (int row = 0; row < 2; ++row) {
        int y0 = 0, y1 = 0;
        TimingRow(row, height, &y0, &y1);
        for (int cell = 0; cell < kTimingCells; ++cell) {
          int x0 = 0, x1 = 0;
          TimingCell(cell, width, &x0, &x1);
          n = PictureAdd(out, n, max, x0, y1, x1, y1 + 2, kTimingTick);
        }
        if (row != eye) continue;
        int x0 = 0, x1 = 0;
        TimingCell((int)(frame->step % kTimingCells), width, &x0, &x1);
        n = PictureAdd(out, n, max, x0, y0, x1, y1, kPictureWhite);
      }
      return n;
    }
    default:
      return 0;
  }
}

/* The picture's colour at pixel (x, y) of an eye's image, the overlay and
   the eye code left out: the last rectangle over it, else the background. */
static inline EyeColour PictureColourAt(const PictureRect* rects, int count, EyeColour background,
                                        int x, int y) {
  for (int i = count - 1; i >= 0; --i)
    if (x >= rects[i].x0 && x < rects[i].x1 && y >= rects[i].y0 && y < rects[i].y1)
      return rects[i].colour;
  return background;
}

/* The number a picture's name gives, or -1. */
static inline int PictureFromName(const char* name) {
  for (int i = 0; i < kPictureCount; ++i)
    if (strcmp(kPictureNames[i], name) == 0) return i;
  return -1;
}

#endif
