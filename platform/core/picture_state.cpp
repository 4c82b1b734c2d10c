// The test picture's state (stereo_picture.h): the picture and its field,
// the timing step, the ghost-cancelling gains, the swapped eyes and the
// presentation's timing, each started from the command line and changed
// by the live keys; and the reading of --picture and --ghostbust. The
// command line starts it (OptionsStartCommandLine); the swapped eyes are the
// stereo part's (gl_swap_eyes.cpp).
#include "core/picture_state.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line_values.h"
#include "stereo_picture.h"
#include "test_pictures.h"

namespace {

struct PictureState {
  int picture = 0;
  long frozen = -1;  // STEREOTEST_FREEZE_FRAME: every frame drawn as this one
  bool liveKeys = false;
  int field = 0;
  long frames = 0;  // stereo frames of test pictures counted
  bool ghost = false;
  float gains[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int wallRank = -1, wallSize = 0;  // -1: no wall
  std::string output;
  std::string wallText;
};

PictureState& State() {
  static PictureState state;
  return state;
}

// A gain: a decimal number from 0 to 1.
bool ReadGain(const std::string& text, float* gain) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(value >= 0 && value <= 1)) return false;
  *gain = static_cast<float>(value);
  return true;
}

// One direction: one gain, or three joined by ':'.
bool ReadDirection(const std::string& text, float gains[3]) {
  const size_t a = text.find(':');
  if (a == std::string::npos) {
    if (!ReadGain(text, &gains[0])) return false;
    gains[1] = gains[2] = gains[0];
    return true;
  }
  const size_t b = text.find(':', a + 1);
  if (b == std::string::npos || text.find(':', b + 1) != std::string::npos) return false;
  return ReadGain(text.substr(0, a), &gains[0]) &&
         ReadGain(text.substr(a + 1, b - a - 1), &gains[1]) &&
         ReadGain(text.substr(b + 1), &gains[2]);
}

std::string GainText(float gain) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(gain));
  return text;
}

}  // namespace

int CorePictureNumberFromName(const std::string& name) { return PictureFromName(name.c_str()); }

std::string CorePictureNames(void) {
  std::string text;
  for (int i = 0; i < kPictureCount; ++i)
    text += std::string(i == 0                   ? ""
                        : i + 1 == kPictureCount ? " and "
                                                 : ", ") +
            kTestPictures[i].name;
  return text;
}

std::vector<const char*> CorePictureNameList(void) {
  std::vector<const char*> names;
  for (const TestPicture& picture : kTestPictures) names.push_back(picture.name);
  return names;
}

bool CorePictureReadGhostbust(const std::string& text, float gains[2][3]) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) {
    if (text.find(':') != std::string::npos || !ReadDirection(text, gains[0])) return false;
    for (int k = 0; k < 3; ++k) gains[1][k] = gains[0][k];
    return true;
  }
  const std::string first = text.substr(0, comma), second = text.substr(comma + 1);
  if ((first.find(':') == std::string::npos) != (second.find(':') == std::string::npos))
    return false;
  return ReadDirection(first, gains[0]) && ReadDirection(second, gains[1]);
}

std::string CorePictureGhostbustOption(const float gains[2][3]) {
  const auto same = [](const float g[3]) { return g[0] == g[1] && g[1] == g[2]; };
  if (same(gains[0]) && same(gains[1])) {
    if (gains[0][0] == gains[1][0]) return "--ghostbust=" + GainText(gains[0][0]);
    return "--ghostbust=" + GainText(gains[0][0]) + "," + GainText(gains[1][0]);
  }
  std::string text = "--ghostbust=";
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) text += GainText(gains[d][k]) + (k < 2 ? ":" : d == 0 ? "," : "");
  return text;
}

void CorePictureStartFrom(const CommandLine& line) {
  PictureState state;
  state.picture = line.picture < 0 ? 0 : line.picture;
  state.liveKeys = line.picture >= 0 || line.ghostbust || line.liveKeys;
  state.ghost = line.ghostbust;
  // For the README's screenshots: a picture that holds still.
  const char* frozen = std::getenv("STEREOTEST_FREEZE_FRAME");
  if (frozen && *frozen) {
    char* end = nullptr;
    const long frame = std::strtol(frozen, &end, 10);
    if (*end == '\0' && frame >= 0) state.frozen = frame;
  }
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) state.gains[d][k] = line.ghostGains[d][k];
  State() = state;
}

int StereoPicture(void) { return State().picture; }

void SetStereoPicture(int picture) {
  if (picture >= 0 && picture < kPictureCount) State().picture = picture;
}

Boolean StereoLiveKeys(void) { return State().liveKeys; }

int StereoLightField(void) { return State().field; }
void SetStereoLightField(int field) { State().field = field; }

long StereoPictureNextStep(void) {
  if (State().frozen >= 0) return State().frozen;
  return State().frames++;
}
long StereoPictureStep(void) {
  if (State().frozen >= 0) return State().frozen;
  return State().frames > 0 ? State().frames - 1 : 0;
}
long StereoFrozenFrame(void) { return State().frozen; }

Boolean StereoGhostGains(float leftFromRight[3], float rightFromLeft[3]) {
  const PictureState& s = State();
  for (int k = 0; k < 3; ++k) {
    leftFromRight[k] = s.gains[0][k];
    rightFromLeft[k] = s.gains[1][k];
  }
  return s.ghost;
}

Boolean StereoStepGhostGains(Boolean up) {
  PictureState& s = State();
  if (!s.ghost) return false;
  for (auto& direction : s.gains)
    for (float& g : direction) {
      // Kept on the hundredths, so that steps up and down meet again.
      const double next = std::round(g * 100.0 + (up ? 1 : -1)) / 100.0;
      g = static_cast<float>(next < 0 ? 0 : next > 1 ? 1 : next);
    }
  return true;
}

void CorePictureSetWallNode(int rank, int size) {
  State().wallRank = rank;
  State().wallSize = size;
}

void CorePictureSetOutputName(const char* name) { State().output = name ? name : ""; }

const char* StereoWallPictureText(void) {
  PictureState& s = State();
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const char* display = std::getenv("DISPLAY");
  std::string text =
      s.wallRank < 0 ? std::string("NO WALL")
                     : "RANK " + std::to_string(s.wallRank) + " OF " + std::to_string(s.wallSize);
  text += std::string("\n") + host + "\n" + (display ? display : "") +
          (s.output.empty() ? "" : " " + s.output);
  s.wallText = text;
  return s.wallText.c_str();
}
