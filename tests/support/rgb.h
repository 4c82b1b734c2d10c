// A pixel as the tests read it back, from a GL buffer or from the X screen:
// 8 bits a channel. The colours of the program's picture come from its
// eye_picture.h through ReadBack, so that no test writes them again.
#ifndef STEREOTEST_TESTS_RGB_H
#define STEREOTEST_TESTS_RGB_H

#include <ostream>
#include <string>

#include "eye_picture.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// "(r,g,b)", as the self-check writes colours too.
inline std::string ToString(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << ToString(c); }

// A colour of the picture as an 8-bit buffer holds it.
inline Rgb ReadBack(const EyeColour& c) {
  return Rgb{EyeByte(c.red), EyeByte(c.green), EyeByte(c.blue)};
}

// The picture's colours, read back.
inline Rgb BackgroundOf(int eye) { return ReadBack(kEyePictures[eye].background); }
inline Rgb SquareOf(int eye) { return ReadBack(kEyePictures[eye].square); }
inline Rgb EyeCodeBlue() { return ReadBack(kEyeCodeColour); }
inline Rgb OverlayWhite() { return ReadBack(kOverlayTextColour); }

#endif
