// The test pictures beside the classic one (test_pictures.h), drawn into
// both back buffers with the overlay and the eye code, and their live keys.
#ifndef STEREOTEST_PICTURE_RENDER_H
#define STEREOTEST_PICTURE_RENDER_H

#include "agl.h"
#include "toolbox.h"

// One stereo frame of the picture StereoPicture() names, presented.
void DrawTestPicture(const Rect* pRectPort);

// The live keys (p, o, s, [, ], f), active only when StereoLiveKeys(): true
// when the key was one of them, which is then shown on screen for a moment.
Boolean DoLiveKey(SInt8 theKey);

// The line a live key leaves on screen, "" when none is shown now.
const char* LiveKeyNote(void);

#endif
