// Photos as a camera behind one lens of the glasses would take them, made
// from the program's own screens of both eyes: the lens's view is its own
// eye's light plus a share of the other's (a share per colour channel that
// changes from the top of the screen to the bottom), on an sRGB display,
// then through a camera: a random perspective, a cluttered dark room
// around the screen, vignetting, blur, a power-law response, noise and a
// JPEG at quality 70.
#ifndef STEREOTEST_TESTS_PHOTO_PHOTO_SYNTH_H
#define STEREOTEST_TESTS_PHOTO_PHOTO_SYNTH_H

#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

namespace synth {

// What the lens lets through: the other eye's share per channel (R, G, B)
// at the screen's top row and at its bottom row, linear between.
struct Leak {
  double top[3] = {0, 0, 0};
  double bottom[3] = {0, 0, 0};
  double At(int channel, double row, int height) const {
    return top[channel] + (bottom[channel] - top[channel]) * row / (height - 1);
  }
};

// How the photo goes wrong, for the bad photos.
enum class Fault { kNone, kCutOff, kOverExposed };

struct Camera {
  double gamma = 2.2;       // code = light^(1/gamma)
  double vignetting = 0.2;  // light falls by this share at the corners
  double blur = 1.0;        // Gaussian sigma, photo pixels
  double noise = 1.5;       // codes
  double rotation = 0;      // degrees
  double size = 0.6;        // the screen's width over the photo's
  int quality = 70;         // JPEG
  Fault fault = Fault::kNone;
};

// A camera drawn at random within the ranges the tests promise.
Camera RandomCamera(std::mt19937* random);

// The photo (as JPEG bytes, quality 70) of the view through a lens whose
// own eye's screen is own and whose other is other (both 8-bit BGR, one
// size), a photo width x height pixels.
std::vector<unsigned char> Photo(const cv::Mat& own, const cv::Mat& other, const Leak& leak,
                                 const Camera& camera, std::mt19937* random, int width = 1600,
                                 int height = 1200);

// The share of the other eye a region of rows [y0, y1) of the screen gets
// on average: per channel, and for white as luminance.
double RegionShare(const Leak& leak, int channel, int y0, int y1, int height);
double RegionWhiteShare(const Leak& leak, int y0, int y1, int height);

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace synth

#endif
