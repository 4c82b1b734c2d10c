// stereotest-photo: reads photos of the crosstalk picture taken through
// the glasses (stereotest --analyze runs it) and says which eye each lens
// sees, how much of the other eye leaks in, and the ghost-cancelling gains
// that cancel it; or, from one photo without glasses, what the camera
// reads of the display's wedge. The display program never links OpenCV:
// it hands the work to this program.
//
//   stereotest-photo [--json] [--ghostbust=GAINS] [--] LEFT,RIGHT | PHOTO
//   stereotest-photo [--json] [--ghostbust=GAINS] --photo=LEFT --photo=RIGHT
//   stereotest-photo [--json] [--ghostbust=GAINS] --photo=PHOTO
//
// --photo takes a name whole, commas and all (LEFT,RIGHT cannot say which
// comma parts the names); given twice, the first is the left lens's.
// Each photo's rectified picture, the patches outlined and the figures on
// it, is written beside it as NAME-analysed.png. Status 0 measured, 1 a
// photo that cannot be measured (one line says which and what to do), 2
// the eyes swapped, 64 a bad command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "photo_analysis.h"

namespace {

const int kBadPhoto = 1, kSwapped = 2, kUsage = 64;
const char* const kEyeNames[2] = {"left", "right"};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "stereotest-photo: %s.\nUsage: stereotest-photo [--json] [--ghostbust=GAINS] "
               "[--] LEFT,RIGHT | PHOTO | --photo=LEFT --photo=RIGHT | --photo=PHOTO\n",
               why.c_str());
  return kUsage;
}

// G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb, as --ghostbust takes them.
bool ReadGains(const std::string& text, double gains[2][3]) {
  const size_t comma = text.find(',');
  const std::string parts[2] = {text.substr(0, comma),
                                comma == std::string::npos ? text : text.substr(comma + 1)};
  for (int d = 0; d < 2; ++d) {
    std::vector<double> values;
    size_t from = 0;
    while (true) {
      const size_t colon = parts[d].find(':', from);
      const std::string one = parts[d].substr(from, colon - from);
      char* end = nullptr;
      const double v = std::strtod(one.c_str(), &end);
      if (one.empty() || *end != '\0' || !(v >= 0 && v <= 1)) return false;
      values.push_back(v);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    if (values.size() != 1 && values.size() != 3) return false;
    for (int k = 0; k < 3; ++k) gains[d][k] = values[values.size() == 1 ? 0 : k];
  }
  return true;
}

// A name as the messages show it: control characters as \xHH, so that
// a line stays one line.
std::string Shown(const std::string& name) {
  std::string out;
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Annotated(const std::string& photo) {
  const size_t slash = photo.find_last_of('/');
  const size_t dot = photo.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? photo.substr(0, dot)
                               : photo;
  return stem + "-analysed.png";
}

std::string Percent(double share, double uncertainty) {
  char text[48];
  std::snprintf(text, sizeof text, "%5.1f ± %.1f %%", share * 100, uncertainty * 100);
  return text;
}

bool ReadPhoto(const std::string& file, int lens, const PhotoConditions& conditions,
               PhotoReading* reading) {
  // IMREAD_COLOR turns the picture as its EXIF orientation says.
  const cv::Mat photo = cv::imread(file, cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "stereotest-photo: %s: cannot be read as a JPEG or PNG picture.\n",
                 Shown(file).c_str());
    return false;
  }
  *reading = PhotoRead(photo, lens, conditions);
  if (!reading->ok) {
    std::fprintf(stderr, "stereotest-photo: %s: %s.\n", Shown(file).c_str(),
                 reading->problem.c_str());
    return false;
  }
  return true;
}

bool WriteAnnotated(PhotoReading* reading, const std::string& file, const std::string& title) {
  PhotoAnnotate(reading, title);
  const std::string out = Annotated(file);
  bool written = false;
  try {
    written = cv::imwrite(out, reading->rectified);
  } catch (const cv::Exception&) {
    written = false;
  }
  if (!written)
    std::fprintf(stderr, "stereotest-photo: %s: cannot be written beside the photo.\n",
                 Shown(out).c_str());
  return written;
}

int Display(const std::string& file, bool json, const PhotoConditions& conditions) {
  PhotoReading r;
  if (!ReadPhoto(file, -1, conditions, &r)) return kBadPhoto;
  if (!WriteAnnotated(&r, file, "the display without glasses")) return kBadPhoto;
  if (json) {
    nlohmann::json j = {{"photo", file},
                        {"annotated", Annotated(file)},
                        {"black", {r.black[0], r.black[1], r.black[2]}},
                        {"white", {r.white[0], r.white[1], r.white[2]}},
                        {"camera_exponent", r.exponent}};
    nlohmann::json steps = nlohmann::json::array();
    for (int s = 0; s < 16; ++s)
      steps.push_back({{"code", r.wedge[s][0] >= 0 ? r.wedge[s][0] : 0},
                       {"rgb", {r.wedge[s][0], r.wedge[s][1], r.wedge[s][2]}}});
    j["wedge"] = steps;
    std::printf("%s\n", j.dump(2).c_str());
    return 0;
  }
  std::printf("display without glasses (%s): both eyes' images alike\n", Shown(file).c_str());
  std::printf("camera reading (0 to 255, R G B): black %.0f %.0f %.0f, white %.0f %.0f %.0f\n",
              r.black[0], r.black[1], r.black[2], r.white[0], r.white[1], r.white[2]);
  std::printf("wedge (camera's green reading a step):");
  for (int s = 0; s < 16; ++s) std::printf(" %.0f", r.wedge[s][1]);
  std::printf("\ncamera response: code about light^(1/%.2f)\n", r.exponent);
  std::printf("annotated: %s\n", Shown(Annotated(file)).c_str());
  return 0;
}

int Pair(const std::string files[2], bool json, const PhotoConditions& conditions) {
  PhotoReading r[2];
  for (int lens = 0; lens < 2; ++lens)
    if (!ReadPhoto(files[lens], lens, conditions, &r[lens])) return kBadPhoto;
  if (r[0].eye == r[1].eye) {
    std::fprintf(stderr,
                 "stereotest-photo: both photos show the %s eye's image: take one through each "
                 "lens (LEFT,RIGHT), or the display shows one eye to both.\n",
                 kEyeNames[r[0].eye]);
    return kBadPhoto;
  }
  const bool swapped = r[0].eye != 0;
  for (int lens = 0; lens < 2; ++lens)
    if (!WriteAnnotated(&r[lens], files[lens],
                        std::string("through the ") + kEyeNames[lens] + " lens: the " +
                            kEyeNames[r[lens].eye] + " eye's image"))
      return kBadPhoto;
  // The gains: the share of the right eye's light in the left lens's view,
  // then back, per channel, the regions' mean.
  double shares[2][3], gains[2][3];
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k)
      shares[d][k] =
          (r[d].crosstalk[k + 1][0] + r[d].crosstalk[k + 1][1] + r[d].crosstalk[k + 1][2]) / 3;
  const bool gained = !swapped && PhotoCancellingGains(shares, gains);
  if (json) {
    nlohmann::json j;
    j["eyes_swapped"] = swapped;
    nlohmann::json lenses = nlohmann::json::object();
    for (int lens = 0; lens < 2; ++lens) {
      nlohmann::json l = {{"photo", files[lens]},
                          {"annotated", Annotated(files[lens])},
                          {"eye", kEyeNames[r[lens].eye]}};
      nlohmann::json x = nlohmann::json::object();
      for (int c = 0; c < kPhotoColours; ++c)
        for (int g = 0; g < 3; ++g)
          x[kPhotoColourNames[c]][kPhotoRegionNames[g]] = {
              {"percent", r[lens].crosstalk[c][g] * 100},
              {"uncertainty", r[lens].uncertainty[c][g] * 100}};
      l["crosstalk"] = x;
      lenses[kEyeNames[lens]] = l;
    }
    j["lenses"] = lenses;
    // null where no gains are given (the eyes swapped, or too much crosstalk).
    j["ghostbust"] = nullptr;
    if (gained) j["ghostbust"] = PhotoGhostbustOption(gains);
    std::printf("%s\n", j.dump(2).c_str());
    return swapped ? kSwapped : 0;
  }
  if (swapped)
    std::printf(
        "eyes swapped: the left lens sees the right eye's image\n"
        "to swap them back: stereotest --swap-eyes (the s key with --picture), or the "
        "display's or the emitter's own eye swap; then photograph again for the gains\n");
  for (int lens = 0; lens < 2; ++lens) {
    std::printf(
        "%s lens (%s): the %s eye's image, crosstalk (the %s eye's light in it) top, "
        "middle, bottom:\n",
        kEyeNames[lens], Shown(files[lens]).c_str(), kEyeNames[r[lens].eye],
        kEyeNames[1 - r[lens].eye]);
    for (int c = 0; c < kPhotoColours; ++c) {
      std::printf("  %-6s", kPhotoColourNames[c]);
      for (int g = 0; g < 3; ++g)
        std::printf("  %s", Percent(r[lens].crosstalk[c][g], r[lens].uncertainty[c][g]).c_str());
      std::printf("\n");
    }
  }
  if (gained)
    std::printf("ghost cancelling: %s\n", PhotoGhostbustOption(gains).c_str());
  else if (!swapped)
    std::printf("ghost cancelling: none cancels this much crosstalk\n");
  std::printf("annotated: %s, %s\n", Shown(Annotated(files[0])).c_str(),
              Shown(Annotated(files[1])).c_str());
  return swapped ? kSwapped : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each problem is said in one line of our own, not in OpenCV's log.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  bool json = false;
  PhotoConditions conditions;
  std::string photos;
  std::vector<std::string> named;  // --photo's, whole
  bool options = true;             // till "--": what follows are photos
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options) {
      if (!photos.empty()) return Usage("one argument: LEFT,RIGHT or PHOTO");
      photos = a;
    } else if (a == "--") {
      options = false;
    } else if (a == "--json") {
      json = true;
    } else if (a.compare(0, 12, "--ghostbust=") == 0) {
      if (!ReadGains(a.substr(12), conditions.gains))
        return Usage("--ghostbust: '" + a.substr(12) +
                     "' is not G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb");
    } else if (a.compare(0, 8, "--photo=") == 0) {
      if (a.size() == 8) return Usage("--photo: no file named");
      if (named.size() == 2) return Usage("--photo: at most twice, LEFT then RIGHT");
      named.push_back(a.substr(8));
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else if (photos.empty()) {
      photos = a;
    } else {
      return Usage("one argument: LEFT,RIGHT or PHOTO");
    }
  }
  if (!named.empty()) {
    if (!photos.empty()) return Usage("LEFT,RIGHT or PHOTO, or --photo, not both");
    if (named.size() == 1) return Display(named[0], json, conditions);
    const std::string files[2] = {named[0], named[1]};
    return Pair(files, json, conditions);
  }
  if (photos.empty()) return Usage("no photo given");
  const size_t comma = photos.find(',');
  if (comma == std::string::npos) return Display(photos, json, conditions);
  const std::string files[2] = {photos.substr(0, comma), photos.substr(comma + 1)};
  if (files[0].empty() || files[1].empty() || files[1].find(',') != std::string::npos)
    return Usage("'" + photos + "' is not LEFT,RIGHT");
  return Pair(files, json, conditions);
}
