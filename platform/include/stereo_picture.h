// What the application and the layer share about the test picture shown:
// which picture (--picture), its light-meter field and timing step, the
// ghost-cancelling gains (--ghostbust), whether the eyes are swapped, the
// live keys, and the presentation's timing. The layer keeps the state, so
// that its self-check knows what was drawn; the application's picture
// module draws from it and its live keys change it.
#ifndef STEREOTEST_PLATFORM_STEREO_PICTURE_H
#define STEREOTEST_PLATFORM_STEREO_PICTURE_H

#include "toolbox.h"

// C linkage, as the toolbox's: a test stands in for one by the linker's --wrap.
#ifdef __cplusplus
extern "C" {
#endif

// The picture now shown, numbered as pictures/test_pictures.h numbers
// them (0 the classic one); the command line's --picture at first.
int StereoPicture(void);
void SetStereoPicture(int picture);

// True when the live keys are on: --picture, --ghostbust or --live-keys given.
Boolean StereoLiveKeys(void);

// The crosstalk picture's light-meter field (0 off).
int StereoLightField(void);
void SetStereoLightField(int field);

// Counts one more stereo frame of a test picture and gives the timing
// marker's step for it (0 for the first); StereoPictureStep gives the step
// of the frame last counted.
long StereoPictureNextStep(void);
long StereoPictureStep(void);
// The frame that every frame is drawn as (the square's angle, the timing
// marker's step), for screenshots: STEREOTEST_FREEZE_FRAME's value, read
// as the command line starts the state; -1 when the picture moves.
long StereoFrozenFrame(void);

// The ghost-cancelling gains: the share of the right eye that leaks into
// the left (leftFromRight) and back, red, green and blue, 0 to 1. False
// when ghost cancelling is off (no --ghostbust).
Boolean StereoGhostGains(float leftFromRight[3], float rightFromLeft[3]);
// Raises (up) or lowers every gain by one step of 0.01, each kept within 0
// to 1; false, changing nothing, when ghost cancelling is off.
Boolean StereoStepGhostGains(Boolean up);

// Whether each eye's image goes where the other's belongs (--swap-eyes at
// first), and its change.
Boolean StereoSwapEyes(void);
void StereoToggleSwapEyes(void);

// The live key o: the current stereo context's output changed in place to
// the next one that fits the display as it is (frame packing, with a mode
// of its own, passed over; quad-buffered stereo only where the context has
// a stereo visual). The line to show in note, of size bytes, either way:
// the new output's name, or why none could be had; false when nothing
// changed.
Boolean StereoNextOutput(char* note, int size);

// What the presentation's timing shows.
typedef struct StereoTiming {
  double refreshHz;        // the display's refresh rate; 0 when not known
  double framesPerSecond;  // presented stereo frames per second, lately
  long missed;             // refreshes missed so far; -1 when not known
  int source;              // 0 none, 1 GLX_OML_sync_control, 2 the swaps' times
  int swapAsked;           // --swap-interval, -1 when not asked
  int swapTaken;           // as the driver reads it back, -1 when not known
} StereoTiming;
void StereoGetTiming(StereoTiming* timing);

// The wall picture's lines, '\n' between them: the node ("RANK 1 OF 4", or
// "NO WALL" in a run without --wall), the host's name, and the display
// with the output in use.
const char* StereoWallPictureText(void);

#ifdef __cplusplus
}
#endif

#endif
