/* The picture in each eye image, written down once: the two eyes' background
   and square colours, the overlay's text colour and the eye code (the blue
   line in the bottom pixel row and how much of the row it covers). The
   renderer draws from it, the platform's self-check compares a frame read
   back with it, and the tests expect what it says.

   Colours are the float values the renderer hands to GL; EyeByte gives the
   value an 8-bit channel reads back (0.4 reads as 102). The header needs
   nothing else and reads as C or C++. */
#ifndef STEREOTEST_EYE_PICTURE_H
#define STEREOTEST_EYE_PICTURE_H

/* Indices into kEyePictures; the left eye's is GL_BACK_LEFT's. */
enum { kLeftEye = 0, kRightEye = 1 };

typedef struct EyeColour {
  float red, green, blue;
} EyeColour;

typedef struct EyePicture {
  EyeColour background; /* cleared to, alpha 1 */
  EyeColour square;
  /* The eye code's length as a share of the screen's width, from column 0. */
  float lineShare;
} EyePicture;

static const EyePicture kEyePictures[2] = {
    /* left: dark red, a yellow square, the line over half the width */
    {{0.4f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, 0.5f},
    /* right: dark blue, a cyan square, the line over the full width */
    {{0.0f, 0.0f, 0.4f}, {0.0f, 1.0f, 1.0f}, 1.0f}};

/* Pure blue, so that an emitter reading the line sees it in either eye. */
static const EyeColour kEyeCodeColour = {0.0f, 0.0f, 1.0f};
static const EyeColour kOverlayTextColour = {1.0f, 1.0f, 1.0f};

/* A channel as an 8-bit buffer holds it: rounded to the nearest of 255 steps. */
static inline int EyeByte(float channel) { return (int)(channel * 255.0f + 0.5f); }

/* Where the eye's line ends in pixel space, in single precision, on a screen
   width pixels wide: the line runs along the bottom row from x = 0 to here. */
static inline float EyeCodeLineEnd(int eye, float width) {
  return width * kEyePictures[eye].lineShare;
}

/* How many columns of the bottom row the eye code colours, from column 0:
   width / 2 for the left eye, width for the right one. */
static inline int EyeCodeColumns(int eye, int width) {
  return (int)EyeCodeLineEnd(eye, (float)width);
}

#endif
