// The live keys, beside the shell's DoKey: p the next picture, o the next
// output (taken in place by the layer), s the eyes swapped, [ and ] the
// ghost-cancelling gains down and up, f the crosstalk picture's
// light-meter field. Each is shown on screen for a moment; a key
// whose feature is missing says so and changes nothing. Active only when
// the command line turned them on, so that every other character is
// ignored as before.
#include <cstdio>

#include "picture/picture_render.h"
#include "stereo_picture.h"
#include "test_pictures.h"

namespace {

// How long a key's line stays on screen.
const double kNoteSeconds = 2.0;
char sNote[160] = "";
AbsoluteTime sNoteSince = 0;

void Note(const char* text) {
  std::snprintf(sNote, sizeof sNote, "%s", text);
  sNoteSince = UpTime();
}

const char* const kFieldNames[kFieldCount] = {"off", "left eye white, right eye black",
                                              "left eye black, right eye white", "both black"};

// The gains after a step of [ or ], as a user reads them: each eye's
// share of the other eye taken out of it, one number where its colours
// agree and one where both eyes do.
void GhostNote(SInt8 theKey, const float gains[2][3], char* text, size_t size) {
  const char* way = theKey == ']' ? "up" : "down";
  bool even = true, same = true;
  for (int eye = 0; eye < 2; ++eye)
    even = even && gains[eye][0] == gains[eye][1] && gains[eye][1] == gains[eye][2];
  for (int k = 0; k < 3; ++k) same = same && gains[0][k] == gains[1][k];
  if (even && same)
    std::snprintf(text, size, "%c: ghost cancelling %s to %.2f in both eyes", theKey, way,
                  gains[0][0]);
  else if (even)
    std::snprintf(text, size, "%c: ghost cancelling %s to %.2f in the left eye, %.2f in the right",
                  theKey, way, gains[0][0], gains[1][0]);
  else
    std::snprintf(text, size,
                  "%c: ghost cancelling %s: left eye %.2f %.2f %.2f, right eye %.2f %.2f %.2f "
                  "(red green blue)",
                  theKey, way, gains[0][0], gains[0][1], gains[0][2], gains[1][0], gains[1][1],
                  gains[1][2]);
}

}  // namespace

const char* LiveKeyNote(void) {
  if (sNote[0] == '\0') return sNote;
  const Duration ms = AbsoluteDeltaToDuration(UpTime(), sNoteSince);
  if (ms > kNoteSeconds * 1000.0) sNote[0] = '\0';
  return sNote;
}

Boolean DoLiveKey(SInt8 theKey) {
  if (!StereoLiveKeys()) return false;
  char text[160];
  switch (theKey) {
    case 'p': {
      const int next = (StereoPicture() + 1) % kPictureCount;
      SetStereoPicture(next);
      std::snprintf(text, sizeof text, "p: picture %s", kTestPictures[next].name);
      Note(text);
      return true;
    }
    case 'o':
      StereoNextOutput(text, sizeof text);
      Note(text);
      return true;
    case 's':
      StereoToggleSwapEyes();
      Note(StereoSwapEyes() ? "s: eyes swapped" : "s: eyes as they belong");
      return true;
    case '[':
    case ']': {
      if (!StereoStepGhostGains(theKey == ']')) {
        Note("[ ]: no ghost cancelling to change (start with --ghostbust)");
        return true;
      }
      float gains[2][3];
      StereoGhostGains(gains[0], gains[1]);
      GhostNote(theKey, gains, text, sizeof text);
      Note(text);
      return true;
    }
    case 'f': {
      if (!TestPictureAt(StereoPicture())->lightFields) {
        Note("f: the light-meter field belongs to the crosstalk picture (p to get there)");
        return true;
      }
      const int next = (StereoLightField() + 1) % kFieldCount;
      SetStereoLightField(next);
      std::snprintf(text, sizeof text, "f: light-meter field %s", kFieldNames[next]);
      Note(text);
      return true;
    }
    default:
      return false;
  }
}
