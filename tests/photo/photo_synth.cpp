/*
 * Builds a camera photo of a stereo screen as JPEG bytes. Both eyes' screens are turned into
 * linear light and mixed by the lens's leak, then warped onto a random quadrilateral over a random
 * room. Blur and exposure act on that light, and only the last loop turns it into 8-bit codes. The
 * shared generator is advanced by each draw, so adding or moving one changes what later steps get
 * from the same seed. The region functions give the true shares that a reading of such a photo is
 * compared with.
 */
#include "photo_synth.h"

#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace synth {
namespace {

// Rec. 709 luminance weights in R, G, B order, like the channels of Leak and unlike OpenCV's BGR
// pixels. They sum to 1.
const double kLuma[3] = {0.2126, 0.7152, 0.0722};

double Uniform(std::mt19937* random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(*random);
}

// An 8-bit BGR screen as linear light, float RGB... kept in BGR order.
cv::Mat Linear(const cv::Mat& screen) {
  // An 8-bit channel has just 256 values, so the sRGB curve is worked out once for each. Code 128,
  // for example, becomes about 0.216 of full light.
  cv::Mat table(1, 256, CV_32F);
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    table.at<float>(i) =
        static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  cv::Mat out(screen.size(), CV_32FC3);
  for (int y = 0; y < screen.rows; ++y)
    for (int x = 0; x < screen.cols; ++x) {
      const cv::Vec3b p = screen.at<cv::Vec3b>(y, x);
      out.at<cv::Vec3f>(y, x) =
          cv::Vec3f(table.at<float>(p[0]), table.at<float>(p[1]), table.at<float>(p[2]));
    }
  return out;
}

// A dark room: shelves, pictures, lamps' glow, cables, in dim colours.
cv::Mat Room(int width, int height, std::mt19937* random) {
  cv::Mat room(height, width, CV_32FC3, cv::Scalar(0.01, 0.01, 0.012));
  const auto colour = [&]() {
    const double level = Uniform(random, 0.0, 0.3);
    return cv::Scalar(level * Uniform(random, 0.3, 1), level * Uniform(random, 0.3, 1),
                      level * Uniform(random, 0.3, 1));
  };
  // The four kinds of shape take turns, 15 of each, and later ones cover earlier ones. Corners may
  // fall outside the room, where OpenCV clips the drawing.
  for (int i = 0; i < 60; ++i) {
    const cv::Point a(static_cast<int>(Uniform(random, 0, width)),
                      static_cast<int>(Uniform(random, 0, height)));
    const cv::Point b(a.x + static_cast<int>(Uniform(random, -300, 300)),
                      a.y + static_cast<int>(Uniform(random, -300, 300)));
    switch (i % 4) {
      case 0:
        cv::rectangle(room, a, b, colour(), cv::FILLED);
        break;
      case 1:
        cv::ellipse(room, a, cv::Size(std::abs(b.x - a.x) / 2 + 1, std::abs(b.y - a.y) / 2 + 1),
                    Uniform(random, 0, 180), 0, 360, colour(), cv::FILLED);
        break;
      case 2:
        cv::line(room, a, b, colour(), static_cast<int>(Uniform(random, 1, 8)));
        break;
      default: {
        // A patterned box: a checkered cushion, a bookshelf's spines.
        const int step = static_cast<int>(Uniform(random, 4, 20));
        const cv::Scalar c1 = colour(), c2 = colour();
        for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); y += step)
          for (int x = std::min(a.x, b.x); x < std::max(a.x, b.x); x += step)
            cv::rectangle(room, cv::Point(x, y), cv::Point(x + step - 1, y + step - 1),
                          ((x / step + y / step) % 2) ? c1 : c2, cv::FILLED);
      }
    }
  }
  return room;
}

}  // namespace

// Leaves quality and fault at their defaults; a caller wanting a bad photo sets the fault
// afterwards.
Camera RandomCamera(std::mt19937* random) {
  Camera c;
  c.gamma = Uniform(random, 1.8, 2.6);
  c.vignetting = Uniform(random, 0.05, 0.35);
  c.blur = Uniform(random, 0.5, 1.5);
  c.noise = Uniform(random, 0.5, 2.5);
  c.rotation = Uniform(random, -30, 30);
  c.size = Uniform(random, 1.0 / 3, 1.0);
  return c;
}

std::vector<unsigned char> Photo(const cv::Mat& own, const cv::Mat& other, const Leak& leak,
                                 const Camera& camera, std::mt19937* random, int width,
                                 int height) {
  // The view through the lens, in light.
  const cv::Mat a = Linear(own), b = Linear(other);
  // The leak depends on the screen's row, so the mixing must come before the warp. The sum may
  // pass 1, up to 2 where the share is 1, and float keeps it until the exposure.
  cv::Mat view(a.size(), CV_32FC3);
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      const cv::Vec3f p = a.at<cv::Vec3f>(y, x), q = b.at<cv::Vec3f>(y, x);
      cv::Vec3f v;
      for (int k = 0; k < 3; ++k)  // BGR: channel 2 - k is R, G, B
        v[2 - k] = p[2 - k] + static_cast<float>(leak.At(k, y, a.rows)) * q[2 - k];
      view.at<cv::Vec3f>(y, x) = v;
    }

  // Where the screen lies in the photo: turned, tilted, of the given size,
  // somewhere it fits (or, cut off, pushed over the edge).
  const double w = own.cols, h = own.rows;
  const double turn = camera.rotation * CV_PI / 180;
  std::vector<cv::Point2f> corners = {{0, 0},
                                      {static_cast<float>(w), 0},
                                      {static_cast<float>(w), static_cast<float>(h)},
                                      {0, static_cast<float>(h)}};
  std::vector<cv::Point2f> placed(4);
  for (int i = 0; i < 4; ++i) {
    // A tilt: each corner moved by up to 6 % of the screen's size.
    const double dx = Uniform(random, -0.06, 0.06) * w, dy = Uniform(random, -0.06, 0.06) * h;
    const double x = corners[i].x - w / 2 + dx, y = corners[i].y - h / 2 + dy;
    placed[i] = cv::Point2f(static_cast<float>(x * std::cos(turn) - y * std::sin(turn)),
                            static_cast<float>(x * std::sin(turn) + y * std::cos(turn)));
  }
  // The corners are still measured from the screen's centre here, so box.x and box.y are normally
  // negative.
  const cv::Rect2f box = cv::boundingRect(placed);
  double scale = camera.size * width / box.width;
  // Capping the box at 98 % of the photo keeps the spare room below positive. At size 1.0 in a
  // photo 1600 wide, the box shrinks to at most 1568, leaving 32 pixels to place it in.
  scale = std::min(scale, 0.98 * height / box.height);
  scale = std::min(scale, 0.98 * width / box.width);
  const double spareX = width - box.width * scale, spareY = height - box.height * scale;
  // Subtracting box.x * scale puts the box's left edge at the drawn position.
  double cx = Uniform(random, 0, spareX) - box.x * scale;
  const double cy = Uniform(random, 0, spareY) - box.y * scale;
  // The point a third of the way across the box lands on the photo's right edge, so the other two
  // thirds fall outside. The draw above is made all the same, which keeps the later draws in step
  // with a photo without the fault.
  if (camera.fault == Fault::kCutOff) cx = width - (box.x + box.width / 3) * scale;
  for (auto& p : placed)
    p = cv::Point2f(static_cast<float>(p.x * scale + cx), static_cast<float>(p.y * scale + cy));
  const cv::Mat toPhoto = cv::getPerspectiveTransform(corners, placed);

  cv::Mat photo = Room(width, height, random);
  // The monitor's bezel, then the screen over it.
  std::vector<cv::Point2f> bezel;
  const cv::Point2f middle = (placed[0] + placed[2]) * 0.5f;
  for (const auto& p : placed) bezel.push_back(middle + (p - middle) * 1.04f);
  std::vector<cv::Point> outline;
  for (const auto& p : bezel) outline.emplace_back(cv::Point(cvRound(p.x), cvRound(p.y)));
  cv::fillConvexPoly(photo, outline, cv::Scalar(0.004, 0.004, 0.004), cv::LINE_AA);
  cv::Mat screen, mask;
  cv::warpPerspective(view, screen, toPhoto, photo.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::warpPerspective(cv::Mat(view.size(), CV_32FC3, cv::Scalar(1, 1, 1)), mask, toPhoto,
                      photo.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // The warp has already faded the screen towards black at its edges, so it is added without
  // multiplying by the mask again. Where the mask is 0.25, a pixel gets a quarter of the screen's
  // light and three quarters of what lies behind.
  photo = photo.mul(cv::Scalar(1, 1, 1) - mask) + screen;

  // The lens: blur, then vignetting and exposure; the sensor's response,
  // noise and the 8-bit code.
  cv::GaussianBlur(photo, photo, cv::Size(0, 0), camera.blur);
  // Exposed for the screen's brightest: a camera's automatic exposure.
  double brightest = 0;
  cv::minMaxLoc(view.reshape(1), nullptr, &brightest);
  // With the floor of 1.25, all views up to that brightness share one exposure, 0.64. A view
  // reaching 2 gets 0.4, which again puts its brightest at 0.8. The over-exposed factor is five
  // times higher and drives white past code 255.
  const double exposure =
      (camera.fault == Fault::kOverExposed ? 4.0 : 0.8) / std::max(1.25, brightest);
  const double halfDiagonal = std::hypot(width / 2.0, height / 2.0);
  // The sensor's noise after demosaicing and the camera's own processing
  // is grainy, not a pixel's alone: half of it comes in grains of a few
  // pixels, which a JPEG keeps.
  std::normal_distribution<double> noise(0, 1);
  cv::Mat grain(photo.size(), CV_32FC3);
  cv::randn(grain, 0, 1);
  cv::GaussianBlur(grain, grain, cv::Size(0, 0), 2.0);
  // Blurring unit white noise with sigma s leaves a deviation of 1 / (2 * sqrt(pi) * s). The last
  // 2.0 is that sigma and must change along with the blur above.
  grain *= 2 * std::sqrt(CV_PI) * 2.0;  // back to unit variance
  cv::Mat out(photo.size(), CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // r is 1 at the corners, and the loss grows with its square: vignetting of 0.2 takes 5 %
      // halfway out.
      const double r = std::hypot(x - width / 2.0, y - height / 2.0) / halfDiagonal;
      const double gain = exposure * (1 - camera.vignetting * r * r);
      const cv::Vec3f p = photo.at<cv::Vec3f>(y, x);
      cv::Vec3b q;
      for (int k = 0; k < 3; ++k) {
        // The small offset lifts black to about code 11 at gamma 2.2, so that noise there can go
        // both ways.
        const double light = std::max(0.0, p[k] * gain + 0.001);
        // The noise is added after the power law, hence in codes. Two independent unit parts over
        // sqrt(2) keep its deviation at about camera.noise.
        const double code =
            255 * std::pow(light, 1 / camera.gamma) +
            camera.noise * (noise(*random) + grain.at<cv::Vec3f>(y, x)[k]) / std::sqrt(2.0);
        q[k] = cv::saturate_cast<unsigned char>(code);
      }
      out.at<cv::Vec3b>(y, x) = q;
    }
  std::vector<unsigned char> jpeg;
  cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, camera.quality});
  return jpeg;
}

// The share is linear in the row, so the mean of the first and last rows is the mean of all. y1 is
// exclusive, hence y1 - 1. The region must not be empty, and height must exceed 1.
double RegionShare(const Leak& leak, int channel, int y0, int y1, int height) {
  return (leak.At(channel, y0, height) + leak.At(channel, y1 - 1, height)) / 2;
}

// Holds for white, whose three channels carry equal light; a share equal in all channels comes
// back unchanged.
double RegionWhiteShare(const Leak& leak, int y0, int y1, int height) {
  double s = 0;
  for (int k = 0; k < 3; ++k) s += kLuma[k] * RegionShare(leak, k, y0, y1, height);
  return s;
}

// If the file can't be opened, the stream is already failed, the write does nothing and the result
// is false.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace synth
