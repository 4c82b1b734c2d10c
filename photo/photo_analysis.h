// The reading of photos of the crosstalk picture (pictures/test_pictures.h):
// the screen found by its corner markers, the perspective undone, the
// camera's response undone by the grey wedge, and from the measuring
// groups the eye each photo shows and the crosstalk per eye, colour and
// region, with the ghost-cancelling gains that cancel it. Uses OpenCV (its
// ArUco module for the markers); knows nothing of the display program.
//
// Light is taken as the display's sRGB curve gives it from a pixel's code:
// the wedge's steps are known shares of full luminance under that curve.
#ifndef STEREOTEST_PHOTO_PHOTO_ANALYSIS_H
#define STEREOTEST_PHOTO_PHOTO_ANALYSIS_H

#include <opencv2/core.hpp>
#include <string>

// The colours measured: white (as luminance), red, green, blue.
enum { kPhotoWhite = 0, kPhotoRed, kPhotoGreen, kPhotoBlue, kPhotoColours };
extern const char* const kPhotoColourNames[kPhotoColours];
extern const char* const kPhotoRegionNames[3];

// One photo read. ok false: problem says which and what to do, in one line
// (without the photo's name), and nothing else is to be trusted.
struct PhotoReading {
  bool ok = false;
  std::string problem;
  // The eye whose image the photo shows most of (0 left, 1 right), -1 when
  // both look alike (no glasses).
  int eye = -1;
  // Through a lens: the share of the other eye's light in this photo, per
  // colour and region (top, middle, bottom), and its standard uncertainty.
  double crosstalk[kPhotoColours][3] = {};
  double uncertainty[kPhotoColours][3] = {};
  // The camera's readings (0 to 255) of the wedge's steps, of the display's
  // black and of its full white, per channel (R, G, B), and the exponent of
  // a power law fitted to the wedge (camera code against light).
  double wedge[16][3] = {};
  double black[3] = {}, white[3] = {};
  double exponent = 0;
  // The photo with the perspective undone, the patches outlined.
  cv::Mat rectified;
};

// What was in effect when the photos were taken: --ghostbust's gains
// (right into left, then left into right), all 0 without.
struct PhotoConditions {
  double gains[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

// Reads one photo (BGR, 8 bits a channel, as cv::imread gives it).
// lens: 0 or 1 for a photo through that eye's lens (the crosstalk is then
// measured with the eye it shows as the signal), -1 for one without glasses.
PhotoReading PhotoRead(const cv::Mat& photo, int lens, const PhotoConditions& conditions);

// Writes the figures on the rectified picture of a reading.
void PhotoAnnotate(PhotoReading* reading, const std::string& title);

// The --ghostbust= gains that cancel crosstalk (shares of light, right into
// left then left into right, per channel R, G, B) on an sRGB display under
// the ghost-cancelling formula; false when no gains can (too much crosstalk).
bool PhotoCancellingGains(const double crosstalk[2][3], double gains[2][3]);
// The gains in --ghostbust's own form.
std::string PhotoGhostbustOption(const double gains[2][3]);

// sRGB's curve: a code's share 0 to 1 as light, and back.
double PhotoSrgbDecode(double code);
double PhotoSrgbEncode(double light);

#endif
