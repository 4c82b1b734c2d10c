/* The test pictures beside the classic one, written down once as flat
   rectangles over a background in each eye's image: the renderer draws
   them, the platform's self-check compares each read-back eye with them
   pixel for pixel, and the tests expect what they say. Coordinates are
   pixels from the top-left of an eye image of width x height; a rectangle
   covers columns x0 to x1 - 1 and rows y0 to y1 - 1, and later rectangles
   cover earlier ones. The pictures themselves are one table at the end,
   kTestPictures: a row a picture, which everything that lists, names,
   draws or checks a picture reads.

   The overlay's lines take the rows above kPictureTop and below
   PictureBottom(height), and the eye code the bottom row; the pictures keep
   to the rows between. Reads as C++ only. */
#ifndef STEREOTEST_TEST_PICTURES_H
#define STEREOTEST_TEST_PICTURES_H

#include <math.h>
#include <string.h>

#include "eye_picture.h"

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

/* What a camera reads in the crosstalk picture, the same in both eyes but
   where an eye's own colour is the point: a marker (4 x 4 bits of OpenCV's
   ArUco 4x4 dictionary) in each corner of the picture's rows, on a white
   square a cell wider each way; three rows of measuring groups, at the
   top, the middle and the bottom; under the middle ones a grey wedge and
   the eye code. Everything is laid out in cells of MeasureUnit pixels from
   the markers, so that a photo is read without knowing the screen's size.

   A group is five cells side by side: black (both eyes black), then A
   (the left eye full, the right black), B (the reverse), A, black; the
   last group of a row has A and B the other way round. Through the left
   lens A is the signal and B the leak, through the right lens the
   reverse, and either way the one in the middle is flanked by the other
   twice, so that a smooth fall-off of light across the photo cancels.
   The groups of a row: white, red, green, blue, white. */
enum { kMeasureGroups = 5, kMeasureGroupCells = 5, kMeasureCells = 25 };
enum { kMeasureRegions = 3, kWedgeSteps = 16, kEyeCodeBits = 8 };
enum { kCellBlack = 0, kCellA, kCellB };
static const EyeColour kMeasureColours[kMeasureGroups] = {{1.0f, 1.0f, 1.0f},
                                                          {1.0f, 0.0f, 0.0f},
                                                          {0.0f, 1.0f, 0.0f},
                                                          {0.0f, 0.0f, 1.0f},
                                                          {1.0f, 1.0f, 1.0f}};
/* The markers' numbers in the dictionary, top-left, top-right,
   bottom-right, bottom-left: the crosstalk picture's, then the identify
   picture's (which names the picture and this layout), and their bits, a
   row a nibble with its top bit the leftmost column, 1 white. */
static const int kMarkerIds[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
static const unsigned char kMarkerBits[8][4] = {
    {0xB, 0x5, 0x3, 0x2}, {0x0, 0xF, 0x9, 0xA}, {0x3, 0x3, 0x2, 0xD}, {0x9, 0x9, 0x4, 0x6},
    {0x5, 0x4, 0x9, 0xE}, {0x7, 0x9, 0xC, 0xD}, {0x9, 0xE, 0x2, 0xE}, {0xC, 0x4, 0xF, 0x2}};
/* The eye code: eight cells, white where the eye's bit is 1 (the leftmost
   cell the top bit), each eye's the complement of the other's. */
static const int kEyeCodes[2] = {0xB4, 0x4B};
/* The wedge's steps, as shares of full luminance, each sRGB-encoded. */
static const float kWedgeShares[kWedgeSteps] = {0.0f,   0.005f, 0.01f, 0.02f, 0.035f, 0.05f,
                                                0.075f, 0.1f,   0.14f, 0.2f,  0.28f,  0.38f,
                                                0.5f,   0.65f,  0.8f,  1.0f};
static inline int WedgeCode(int step) { return EyeByte(SrgbEncode(kWedgeShares[step])); }

/* The cell's size in pixels: a 46th of the picture's rows. */
static inline int MeasureUnit(int height) {
  const int unit = (PictureBottom(height) - kPictureTop) / 46;
  return unit < 2 ? 2 : unit;
}
/* A marker's white square, 8 cells wide (0 top-left, 1 top-right, 2
   bottom-right, 3 bottom-left), for an eye of width x height and a cell
   of unit pixels; the marker's black border starts a cell in. */
static inline void MarkerSquare(int corner, int width, int height, int unit, int* x0, int* y0) {
  const bool right = corner == 1 || corner == 2, bottom = corner >= 2;
  *x0 = right ? width - unit - 8 * unit : unit;
  *y0 = bottom ? PictureBottom(height) - 8 * unit : kPictureTop;
}
/* The columns of cell 0 to 24 of a measuring row: between the markers. */
static inline void MeasureCellColumns(int cell, int width, int unit, int* x0, int* x1) {
  const int left = 10 * unit, right = width - 10 * unit;
  *x0 = left + cell * (right - left) / kMeasureCells;
  *x1 = left + (cell + 1) * (right - left) / kMeasureCells;
}
/* The rows of a measuring region (0 top, 1 middle, 2 bottom), and of the
   wedge's and the eye code's row (region 3). */
static inline void MeasureRows(int region, int height, int unit, int* y0, int* y1) {
  const int top = kPictureTop, bottom = PictureBottom(height), mid = (top + bottom) / 2;
  const int starts[4] = {top + unit, mid - 7 * unit, bottom - 7 * unit, mid + unit};
  *y0 = starts[region];
  *y1 = starts[region] + 6 * unit;
}
/* A measuring cell's kind (kCellBlack, kCellA, kCellB) and colour. */
static inline int MeasureCellKind(int cell) {
  static const int kKinds[kMeasureGroupCells] = {kCellBlack, kCellA, kCellB, kCellA, kCellBlack};
  const int kind = kKinds[cell % kMeasureGroupCells];
  if (cell / kMeasureGroupCells == kMeasureGroups - 1 && kind != kCellBlack)
    return kind == kCellA ? kCellB : kCellA;
  return kind;
}
/* The wedge row: steps in cells 0 to 15, the eye code in 17 to 24. */
static inline int EyeCodeCell(int bit) { return kWedgeSteps + 1 + bit; }
static inline int EyeCodeBit(int eye, int bit) { return (kEyeCodes[eye] >> (7 - bit)) & 1; }

/* The crosstalk picture's bars: two above the middle measuring row, two
   below it, between the measuring rows. */
static inline void CrosstalkRow(int bar, int height, int* y0, int* y1) {
  const int unit = MeasureUnit(height);
  const int top = kPictureTop, bottom = PictureBottom(height), mid = (top + bottom) / 2;
  const int from = bar < 2 ? top + 8 * unit : mid + 7 * unit;
  const int to = bar < 2 ? mid - 7 * unit : bottom - 8 * unit;
  const int span = (to - from) / 2;
  *y0 = from + (bar % 2) * span + span / 6;
  *y1 = from + (bar % 2 + 1) * span - span / 6;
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

/* The backgrounds of an eye's image: black; the identify picture's dark
   grey; the wall picture's, each eye in the classic picture's colours; the
   crosstalk picture's, by its light-meter field. */
static inline EyeColour BlackBackground(const PictureFrame*, int) { return kPictureBlack; }
static inline EyeColour IdentifyBackgroundOf(const PictureFrame*, int) {
  return kIdentifyBackground;
}
static inline EyeColour WallBackground(const PictureFrame*, int eye) {
  return kEyePictures[eye].background;
}
static inline EyeColour CrosstalkBackground(const PictureFrame* frame, int eye) {
  if (frame->field == kFieldLeftWhite && eye == kLeftEye) return kPictureWhite;
  if (frame->field == kFieldRightWhite && eye == kRightEye) return kPictureWhite;
  return kPictureBlack;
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

/* The four corner markers of picture 0 (crosstalk) or 1 (identify). */
static inline int MarkerRects(int which, int width, int height, PictureRect* out, int n, int max) {
  const int u = MeasureUnit(height);
  for (int corner = 0; corner < 4; ++corner) {
    int x = 0, y = 0;
    MarkerSquare(corner, width, height, u, &x, &y);
    n = PictureAdd(out, n, max, x, y, x + 8 * u, y + 8 * u, kPictureWhite);
    n = PictureAdd(out, n, max, x + u, y + u, x + 7 * u, y + 7 * u, kPictureBlack);
    const unsigned char* bits = kMarkerBits[kMarkerIds[which][corner]];
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        if (bits[row] & (0x8 >> col))
          n = PictureAdd(out, n, max, x + (2 + col) * u, y + (2 + row) * u, x + (3 + col) * u,
                         y + (3 + row) * u, kPictureWhite);
  }
  return n;
}

/* The eye code's cells in the eye's image, in a row's cells from first. */
static inline int EyeCodeRects(int eye, int first, int region, int width, int height,
                               PictureRect* out, int n, int max) {
  const int u = MeasureUnit(height);
  int y0 = 0, y1 = 0;
  MeasureRows(region, height, u, &y0, &y1);
  for (int bit = 0; bit < kEyeCodeBits; ++bit) {
    if (!EyeCodeBit(eye, bit)) continue;
    int x0 = 0, x1 = 0;
    MeasureCellColumns(first + bit, width, u, &x0, &x1);
    n = PictureAdd(out, n, max, x0, y0, x1, y1, kPictureWhite);
  }
  return n;
}

/* What the camera reads in the crosstalk picture, in the eye's image. */
static inline int MeasureRects(int eye, int width, int height, PictureRect* out, int n, int max) {
  const int u = MeasureUnit(height);
  n = MarkerRects(0, width, height, out, n, max);
  for (int region = 0; region < kMeasureRegions; ++region) {
    int y0 = 0, y1 = 0;
    MeasureRows(region, height, u, &y0, &y1);
    for (int cell = 0; cell < kMeasureCells; ++cell) {
      const int kind = MeasureCellKind(cell);
      if (kind == kCellBlack || (kind == kCellA) != (eye == kLeftEye)) continue;
      int x0 = 0, x1 = 0;
      MeasureCellColumns(cell, width, u, &x0, &x1);
      n = PictureAdd(out, n, max, x0, y0, x1, y1, kMeasureColours[cell / kMeasureGroupCells]);
    }
  }
  int y0 = 0, y1 = 0;
  MeasureRows(3, height, u, &y0, &y1);
  for (int step = 1; step < kWedgeSteps; ++step) {
    int x0 = 0, x1 = 0;
    MeasureCellColumns(step, width, u, &x0, &x1);
    const float v = (float)WedgeCode(step) / 255.0f;
    const EyeColour grey = {v, v, v};
    n = PictureAdd(out, n, max, x0, y0, x1, y1, grey);
  }
  return EyeCodeRects(eye, EyeCodeCell(0), 3, width, height, out, n, max);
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

/* Each picture's rectangles of an eye's image over its background, in
   drawing order: how many there are, of which at most max are written (max
   0 asks for the count alone). The classic picture has none: the renderer
   draws it as it always has. */
static inline int ClassicRects(const PictureFrame*, int, int, int, PictureRect*, int) { return 0; }

static inline int IdentifyRects(const PictureFrame*, int eye, int width, int height,
                                PictureRect* out, int max) {
  int n = 0;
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
  /* For a camera: the markers, which name this picture, and the eye
     code at the left of the top row. */
  n = MarkerRects(1, width, height, out, n, max);
  return EyeCodeRects(eye, 0, 0, width, height, out, n, max);
}

static inline int CrosstalkRects(const PictureFrame* frame, int eye, int width, int height,
                                 PictureRect* out, int max) {
  int n = 0;
  if (frame->field != kFieldOff) return 0;
  n = MeasureRects(eye, width, height, out, n, max);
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

static inline int TimingRects(const PictureFrame* frame, int eye, int width, int height,
                              PictureRect* out, int max) {
  int n = 0;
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

static inline int GridPictureRects(const PictureFrame*, int eye, int width, int height,
                                   PictureRect* out, int max) {
  return GridRects(eye, width, height, out, max);
}

/* The test pictures, one row a picture, in the order --help, the manual
   and the live key p take them, the first the default: what --picture
   calls it, what --help and the manual say of it (the manual's words in
   roff, as they stand in --picture's paragraph), its background and
   rectangles, and what else it asks of the overlay and the live keys. */
typedef struct TestPicture {
  const char* name;
  /* --help's words in brackets after the name; "" for none. */
  const char* help;
  const char* manual;
  EyeColour (*background)(const PictureFrame* frame, int eye);
  int (*rects)(const PictureFrame* frame, int eye, int width, int height, PictureRect* out,
               int max);
  /* The overlay's refresh line under the picture's name line: the rate, the
     stereo frames a second, the missed refreshes and the swap interval. */
  bool refreshLine;
  /* The light-meter fields, which the live key f steps through. */
  bool lightFields;
  /* The wall node's lines (PictureFrame's wallText). */
  bool wallLines;
} TestPicture;

static const TestPicture kTestPictures[] = {
    {"classic", "the default", "\\fBclassic\\fR (the default)", BlackBackground, ClassicRects,
     false, false, false},
    {"identify", "",
     "\\fBidentify\\fR (each eye's name, LEFT or RIGHT, in its own eye only, and two white "
     "shapes of opposite disparity: the solid square in front of the screen, the hollow frame "
     "behind it; the other way round when the eyes are swapped)",
     IdentifyBackgroundOf, IdentifyRects, false, false, false},
    {"crosstalk", "",
     "\\fBcrosstalk\\fR (bars in one eye beside a scale of 0 to 20 % of full luminance in 2 % "
     "steps in the other, to read the ghost against)",
     CrosstalkBackground, CrosstalkRects, false, true, false},
    {"timing", "",
     "\\fBtiming\\fR (a marker one step a presented stereo frame, a row an eye, with the "
     "refresh rate, the stereo frames a second and the refreshes missed)",
     BlackBackground, TimingRects, true, false, false},
    {"grid", "two projectors registered",
     "\\fBgrid\\fR (for registering two projectors: one pattern in both eyes, red in the left "
     "and cyan in the right, one-pixel lines every 32 pixels, numbered crosses every 128, the "
     "corners and the centre marked; where the two images lie on each other the lines are white, "
     "an offset, rotation or keystone shows as red and cyan lines apart)",
     BlackBackground, GridPictureRects, false, false, false},
    {"wall", "a wall's node, its eye and frame number, large",
     "\\fBwall\\fR (for a wall's node: the eye, the node's rank, the host, the display and the "
     "output in large block letters, each eye in its own colours, and the frame number, the "
     "wall's on a wall, as a code of 16 cells between two lit ones, the last changing every "
     "frame)",
     WallBackground, WallRects, false, false, true},
};

static const int kPictureCount = (int)(sizeof kTestPictures / sizeof kTestPictures[0]);

/* The row of picture number picture; the first for a number that is none. */
static inline const TestPicture* TestPictureAt(int picture) {
  return &kTestPictures[picture >= 0 && picture < kPictureCount ? picture : 0];
}

/* The background of an eye's image. */
static inline EyeColour PictureBackground(const PictureFrame* frame, int eye) {
  return TestPictureAt(frame->picture)->background(frame, eye);
}

/* The rectangles of an eye's image over its background, in drawing order;
   gives how many there are, of which at most max are written (max 0 asks
   for the count alone). */
static inline int PictureRects(const PictureFrame* frame, int eye, int width, int height,
                               PictureRect* out, int max) {
  return TestPictureAt(frame->picture)->rects(frame, eye, width, height, out, max);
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
    if (strcmp(kTestPictures[i].name, name) == 0) return i;
  return -1;
}

#endif
