// The photo analysis against photos made from the program's own screens:
// each eye of the crosstalk picture shot on the test's X server
// (eye-shots.sh), the lens's view made from both with a known leak, then
// through a random camera (photo_synth.h). The analysis must give the eye
// each photo shows and every leak back; bad photos one line and status 1;
// the gains it suggests, shown by the program itself, must leave next to
// no crosstalk. Result under tests/tools/with-xvfb; the screen's size is the
// server's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <sstream>
#include <string>

#include "photo_analysis.h"
#include "photo_synth.h"
#include "test_pictures.h"

namespace {

// The analysis's promise: every share within this of the truth.
const double kTolerance = STEREOTEST_PHOTO_TOLERANCE;

std::string TempFolder() {
  char name[] = "/tmp/photo_test.XXXXXX";
  const char* made = mkdtemp(name);
  return made ? made : "";
}

struct Result {
  int status = -1;
  std::string out, err;
};

// A command through the shell, its standard output and error kept.
Result Shell(const std::string& command, const std::string& folder) {
  const std::string out = folder + "/out.txt", err = folder + "/err.txt";
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream o(out), e(err);
  std::stringstream so, se;
  so << o.rdbuf();
  se << e.rdbuf();
  r.out = so.str();
  r.err = se.str();
  return r;
}

struct Screens {
  cv::Mat eyes[2];
};

// The program's screens of both eyes with these arguments.
// PHOTO_SCREEN_ARGS adds more (a --mode for a server of another size).
bool Shoot(const std::string& folder, const std::string& args, Screens* screens) {
  const char* more = std::getenv("PHOTO_SCREEN_ARGS");
  const Result r = Shell(std::string("'") + STEREOTEST_EYE_SHOTS + "' '" + STEREOTEST_PROGRAM +
                             "' '" + folder + "' " + args + " " + (more ? more : ""),
                         folder);
  if (r.status != 0) {
    ADD_FAILURE() << "eye-shots.sh " << args << ": " << r.err;
    return false;
  }
  for (int eye = 0; eye < 2; ++eye) {
    screens->eyes[eye] = cv::imread(folder + (eye == 0 ? "/left.png" : "/right.png"));
    if (screens->eyes[eye].empty()) return false;
  }
  return true;
}

class PhotoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(TempFolder());
    crosstalk_ = new Screens;
    if (!Shoot(*folder_, "--picture=crosstalk", crosstalk_)) crosstalk_->eyes[0] = cv::Mat();
  }
  static void TearDownTestSuite() {
    Shell("rm -rf '" + *folder_ + "'", "/tmp");
    delete crosstalk_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_FALSE(crosstalk_->eyes[0].empty()) << "no screens of the crosstalk picture";
  }
  // The photo through lens (0 left, 1 right) that sees the eye shown with
  // the other's leak, written to a file of the suite's folder.
  static std::string PhotoFile(const std::string& name, const Screens& s, int shown,
                               const synth::Leak& leak, const synth::Camera& camera,
                               std::mt19937* random) {
    const std::string path = *folder_ + "/" + name;
    EXPECT_TRUE(synth::WriteFile(
        path, synth::Photo(s.eyes[shown], s.eyes[1 - shown], leak, camera, random)));
    return path;
  }
  static Result Analyse(const std::string& what) {
    return Shell(std::string("'") + STEREOTEST_PROGRAM + "' " + what, *folder_);
  }
  static std::string* folder_;
  static Screens* crosstalk_;
};
std::string* PhotoTest::folder_ = nullptr;
Screens* PhotoTest::crosstalk_ = nullptr;

synth::Leak RandomLeak(std::mt19937* random, bool even) {
  std::uniform_real_distribution<double> share(0, 0.2);
  synth::Leak leak;
  for (int k = 0; k < 3; ++k) {
    leak.top[k] = share(*random);
    leak.bottom[k] = even ? leak.top[k] : share(*random);
  }
  return leak;
}

// The largest miss of a reading against the leak it was made with, and
// the largest in units of the uncertainty the reading gives for it.
double Miss(const PhotoReading& r, const synth::Leak& leak, int height, std::string* where,
            double* sigmas = nullptr) {
  const int unit = MeasureUnit(height);
  double worst = 0;
  for (int region = 0; region < 3; ++region) {
    int y0 = 0, y1 = 0;
    MeasureRows(region, height, unit, &y0, &y1);
    for (int c = 0; c < kPhotoColours; ++c) {
      const double truth = c == kPhotoWhite ? synth::RegionWhiteShare(leak, y0, y1, height)
                                            : synth::RegionShare(leak, c - 1, y0, y1, height);
      const double miss = std::fabs(r.crosstalk[c][region] - truth);
      if (sigmas) *sigmas = std::max(*sigmas, miss / r.uncertainty[c][region]);
      if (miss > worst) {
        worst = miss;
        char text[160];
        std::snprintf(text, sizeof text, "%s %s: %.2f %% for %.2f %%", kPhotoColourNames[c],
                      kPhotoRegionNames[region], r.crosstalk[c][region] * 100, truth * 100);
        *where = text;
      }
    }
  }
  return worst;
}

// Fifty-six photos, 28 pairs with fixed seeds, every fourth pair with the
// lenses swapped: every share back within the tolerance, every eye right,
// and the uncertainty each share is given honest: no miss over 3.5 times
// it (a standard uncertainty that the misses' spread outgrows, as one from
// the pixels' spread alone, fails).
TEST_F(PhotoTest, EveryLeakAndEyeBackFromRandomCameras) {
  const int height = crosstalk_->eyes[0].rows;
  double worst = 0, worstSigmas = 0;
  for (int pair = 0; pair < 28; ++pair) {
    std::mt19937 random(7000 + pair);
    const bool swapped = pair % 4 == 3;
    for (int lens = 0; lens < 2; ++lens) {
      const int shown = swapped ? 1 - lens : lens;
      const synth::Leak leak = RandomLeak(&random, false);
      const synth::Camera camera = synth::RandomCamera(&random);
      const std::string file = PhotoFile("pair.jpg", *crosstalk_, shown, leak, camera, &random);
      const PhotoReading r = PhotoRead(cv::imread(file, cv::IMREAD_COLOR), lens, PhotoConditions());
      std::ostringstream what;
      what << "pair " << pair << " lens " << lens << " (gamma " << camera.gamma << ", size "
           << camera.size << ", turned " << camera.rotation << "°)";
      ASSERT_TRUE(r.ok) << what.str() << ": " << r.problem;
      EXPECT_EQ(r.eye, shown) << what.str();
      std::string where;
      double sigmas = 0;
      const double miss = Miss(r, leak, height, &where, &sigmas);
      EXPECT_LE(miss, kTolerance) << what.str() << ": " << where;
      EXPECT_LE(sigmas, 3.5) << what.str() << ": a miss of " << sigmas << " times its uncertainty";
      worst = std::max(worst, miss);
      worstSigmas = std::max(worstSigmas, sigmas);
    }
  }
  std::printf("largest miss over 56 photos: %.2f percentage points, %.1f uncertainties\n",
              worst * 100, worstSigmas);
}

// Through the program: swapped lenses said so, with what to do, status 2;
// the right order gives the figures and the gains, status 0; --json says
// the same.
TEST_F(PhotoTest, TheProgramSaysSwappedLensesAndTheGains) {
  std::mt19937 random(42);
  const synth::Leak leak = RandomLeak(&random, true);
  synth::Camera camera = synth::RandomCamera(&random);
  const std::string left = PhotoFile("left.jpg", *crosstalk_, 0, leak, camera, &random);
  const std::string right = PhotoFile("right.jpg", *crosstalk_, 1, leak, camera, &random);
  Result r = Analyse("--analyze='" + right + "," + left + "'");
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("eyes swapped: the left lens sees the right eye's image\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--swap-eyes"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("--ghostbust="), std::string::npos) << "no gains for swapped eyes";
  r = Analyse("--analyze='" + left + "," + right + "'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("swapped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ghost cancelling: --ghostbust="), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"left-analysed.png", "right-analysed.png"})
    EXPECT_FALSE(cv::imread(*folder_ + "/" + name).empty()) << name;
  r = Analyse("--json --analyze='" + left + "," + right + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["eyes_swapped"], false);
  EXPECT_EQ(j["lenses"]["left"]["eye"], "left");
  const double share = j["lenses"]["left"]["crosstalk"]["green"]["middle"]["percent"];
  EXPECT_NEAR(share, leak.top[1] * 100, kTolerance * 100);
}

// Names with a comma in them, which LEFT,RIGHT cannot part: --analyze-photo
// takes each whole, the first the left lens's, and the analysed pictures
// are written beside them; --analyze with such names is refused, and so is
// a third --analyze-photo; given once, it is the one photo without glasses.
TEST_F(PhotoTest, AnalyzePhotoTakesNamesWithACommaWhole) {
  std::mt19937 random(43);
  const synth::Leak leak = RandomLeak(&random, true);
  const synth::Camera camera = synth::RandomCamera(&random);
  const std::string left = PhotoFile("left,1.jpg", *crosstalk_, 0, leak, camera, &random);
  const std::string right = PhotoFile("right,1.jpg", *crosstalk_, 1, leak, camera, &random);
  Result r = Analyse("--analyze-photo='" + left + "' --analyze-photo='" + right + "'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("left lens (" + left + "): the left eye's image"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("right lens (" + right + "): the right eye's image"), std::string::npos)
      << r.out;
  for (const char* name : {"left,1-analysed.png", "right,1-analysed.png"})
    EXPECT_FALSE(cv::imread(*folder_ + "/" + name).empty()) << name;
  // The other order: the lenses swapped, as with --analyze; in JSON too,
  // where no gains are given.
  r = Analyse("--json --analyze-photo='" + right + "' --analyze-photo='" + left + "'");
  ASSERT_EQ(r.status, 2) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["eyes_swapped"], true);
  EXPECT_EQ(j["lenses"]["left"]["photo"], right);
  EXPECT_TRUE(j["ghostbust"].is_null()) << j["ghostbust"];
  r = Analyse("--analyze='" + left + "," + right + "'");
  EXPECT_EQ(r.status, 64) << r.out << r.err;
  EXPECT_NE(r.err.find("it takes LEFT,RIGHT"), std::string::npos) << r.err;
  r = Analyse("--analyze-photo='" + left + "' --analyze-photo='" + right + "' --analyze-photo='" +
              left + "'");
  EXPECT_EQ(r.status, 64) << r.err;
  // A name that begins with '-' is a photo's all the same.
  ASSERT_EQ(
      Shell("cd '" + *folder_ + "' && cp 'left,1.jpg' ./-left.jpg && cp 'right,1.jpg' ./-right.jpg",
            *folder_)
          .status,
      0);
  r = Shell("cd '" + *folder_ + "' && '" + STEREOTEST_PROGRAM + "' --analyze=-left.jpg,-right.jpg",
            *folder_);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("left lens (-left.jpg): the left eye's image"), std::string::npos) << r.out;
  // A control character in a name shown escaped: one line all the same.
  r = Analyse("--analyze-photo=\"$(printf 'no\\nsuch.jpg')\"");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "stereotest-photo: no\\x0Asuch.jpg: cannot be read as a JPEG or PNG picture.\n");
  // Once: the photo without glasses, which a lens's photo is not.
  r = Analyse("--analyze-photo='" + left + "'");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("stereotest-photo: " + left + ": this photo shows one eye's image", 0), 0u)
      << r.err;
}

// The crosstalk a lens really gets from screens, from the pixels at the
// middle of the white groups' cells: light as the sRGB display gives it,
// its own eye's plus the leak's share of the other's.
double TrueCrosstalk(const Screens& s, const synth::Leak& leak, int lens, int channel, int region) {
  const cv::Mat& own = s.eyes[lens];
  const int width = own.cols, height = own.rows, unit = MeasureUnit(height);
  int y0 = 0, y1 = 0;
  MeasureRows(region, height, unit, &y0, &y1);
  const auto light = [&](int cell) {
    int x0 = 0, x1 = 0;
    MeasureCellColumns(cell, width, unit, &x0, &x1);
    const int x = (x0 + x1) / 2, y = (y0 + y1) / 2;
    return PhotoSrgbDecode(s.eyes[lens].at<cv::Vec3b>(y, x)[2 - channel] / 255.0) +
           leak.At(channel, y, height) *
               PhotoSrgbDecode(s.eyes[1 - lens].at<cv::Vec3b>(y, x)[2 - channel] / 255.0);
  };
  // White's first group: black, A, B, A, black; A the left eye's.
  const double signal = light(lens == 0 ? 1 : 2), leaked = light(lens == 0 ? 2 : 1);
  const double black = light(0);
  return (leaked - black) / (signal - black);
}

// The gains the analysis suggests, shown by the program with --ghostbust
// on the same display, leave at most half a percent in every colour and
// region (from the screens' own pixels), and the analysis of the new photos
// finds what is left within its tolerance. The leak is the same from top to bottom here:
// --ghostbust has one gain a channel and direction for the whole screen.
TEST_F(PhotoTest, TheSuggestedGainsCancelTheCrosstalk) {
  std::mt19937 random(2024);
  synth::Leak leaks[2] = {RandomLeak(&random, true), RandomLeak(&random, true)};
  synth::Camera camera = synth::RandomCamera(&random);
  const auto photos = [&](const Screens& s, const std::string& tag) {
    std::mt19937 same(99);
    const std::string left = PhotoFile(tag + "-left.jpg", s, 0, leaks[0], camera, &same);
    const std::string right = PhotoFile(tag + "-right.jpg", s, 1, leaks[1], camera, &same);
    return left + "," + right;
  };
  Result r = Analyse("--json --analyze='" + photos(*crosstalk_, "before") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string option = nlohmann::json::parse(r.out)["ghostbust"];
  ASSERT_EQ(option.compare(0, 12, "--ghostbust="), 0) << option;
  const std::string shots = *folder_ + "/cancelled";
  ASSERT_EQ(Shell("mkdir -p '" + shots + "'", *folder_).status, 0);
  Screens cancelled;
  ASSERT_TRUE(Shoot(shots, "--picture=crosstalk " + option, &cancelled));
  r = Analyse("--json " + option + " --analyze='" + photos(cancelled, "after") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json after = nlohmann::json::parse(r.out);
  const char* const lenses[2] = {"left", "right"};
  for (int lens = 0; lens < 2; ++lens)
    for (int colour = 1; colour < kPhotoColours; ++colour)
      for (int region = 0; region < 3; ++region) {
        const double truth = TrueCrosstalk(cancelled, leaks[lens], lens, colour - 1, region) * 100;
        const double measured =
            after["lenses"][lenses[lens]]["crosstalk"][kPhotoColourNames[colour]]
                 [kPhotoRegionNames[region]]["percent"];
        const std::string what = std::string(lenses[lens]) + " lens, " + kPhotoColourNames[colour] +
                                 ", " + kPhotoRegionNames[region] + ", after " + option;
        EXPECT_LE(std::fabs(truth), 0.5) << what << ": really " << truth << " %";
        EXPECT_NEAR(measured, truth, kTolerance * 100) << what;
      }
}

// Each bad photo: one line naming the photo and what to do, status 1,
// nothing on standard output.
TEST_F(PhotoTest, EachBadPhotoGivesItsLineAndStatusOne) {
  std::mt19937 random(5);
  const synth::Leak leak = RandomLeak(&random, true);
  synth::Camera camera = synth::RandomCamera(&random);
  camera.size = 0.6;
  camera.rotation = 5;
  const std::string good = PhotoFile("good.jpg", *crosstalk_, 1, leak, camera, &random);

  Screens identify;
  const std::string shots = *folder_ + "/identify";
  ASSERT_EQ(Shell("mkdir -p '" + shots + "'", *folder_).status, 0);
  ASSERT_TRUE(Shoot(shots, "--picture=identify", &identify));
  Screens classic;
  const std::string classicShots = *folder_ + "/classic";
  ASSERT_EQ(Shell("mkdir -p '" + classicShots + "'", *folder_).status, 0);
  ASSERT_TRUE(Shoot(classicShots, "", &classic));
  synth::Camera cut = camera, bright = camera;
  cut.fault = synth::Fault::kCutOff;
  bright.fault = synth::Fault::kOverExposed;
  synth::Leak both;
  for (int k = 0; k < 3; ++k) both.top[k] = both.bottom[k] = 1.0;
  {
    std::ofstream text(*folder_ + "/notes.jpg");
    text << "not a picture\n";
  }
  struct Case {
    std::string photo, line;
  };
  const Case cases[] = {
      {PhotoFile("classic.jpg", classic, 0, leak, camera, &random), "no markers found"},
      {PhotoFile("identify.jpg", identify, 0, leak, camera, &random),
       "this is the identify picture: photograph the crosstalk picture"},
      {PhotoFile("cut.jpg", *crosstalk_, 0, leak, cut, &random), "the screen is cut off"},
      {PhotoFile("bright.jpg", *crosstalk_, 0, leak, bright, &random), "over-exposed"},
      {PhotoFile("bare.jpg", *crosstalk_, 0, both, camera, &random),
       "both eyes' images look alike"},
      {*folder_ + "/notes.jpg", "cannot be read as a JPEG or PNG picture"},
      {*folder_ + "/missing.jpg", "cannot be read as a JPEG or PNG picture"},
  };
  for (const Case& c : cases) {
    const Result r = Analyse("--analyze='" + c.photo + "," + good + "'");
    EXPECT_EQ(r.status, 1) << c.photo << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << c.photo;
    EXPECT_EQ(r.err.rfind("stereotest-photo: " + c.photo + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.photo << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// One photo without glasses: both eyes alike, the wedge read, status 0;
// a photo through one lens given alone is refused.
TEST_F(PhotoTest, OnePhotoWithoutGlassesReadsTheWedge) {
  std::mt19937 random(11);
  synth::Leak both;
  for (int k = 0; k < 3; ++k) both.top[k] = both.bottom[k] = 1.0;
  const synth::Camera camera = synth::RandomCamera(&random);
  const std::string bare = PhotoFile("bare.jpg", *crosstalk_, 0, both, camera, &random);
  Result r = Analyse("--json --analyze='" + bare + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["wedge"].size(), 16u);
  double last = -1;
  for (const auto& step : j["wedge"]) {
    const double green = step["rgb"][1];
    EXPECT_GT(green, last) << "the wedge's steps rise";
    last = green;
  }
  EXPECT_NEAR(j["camera_exponent"].get<double>(), camera.gamma, 0.35);
  const std::string lens = PhotoFile("lens.jpg", *crosstalk_, 0, synth::Leak(), camera, &random);
  r = Analyse("--analyze='" + lens + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("this photo shows one eye's image"), std::string::npos) << r.err;
}

}  // namespace
