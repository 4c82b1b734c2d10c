// The application state: file-level variables shared by the shell, the
// display set-up and the frame renderer, from set-up to tear-down.
#ifndef STEREOTEST_APP_STATE_H
#define STEREOTEST_APP_STATE_H

#include "agl.h"
#include "toolbox.h"

extern SInt16 gBitsPerPixel;   // requested pixel size of the full-screen mode
extern SInt16 gContextWidth;   // requested width in pixels
extern SInt16 gContextHeight;  // requested height in pixels
extern GDHandle ghTargetDevice;
extern AGLContext gaglContext;  // NULL means no display
extern GLuint gFontList;        // list base of the overlay font; 0 means none
extern char gcstrMode[256];     // the mode line shown in the overlay
extern Rect gRectPort;          // the drawing rectangle
extern EventLoopTimerRef gTimer;
extern UInt32 gSleepTime;  // longest event wait in ticks
extern Boolean gDone;      // ends the event loop; never cleared
extern GLfloat gfScale;    // zoom factor of the scaled viewport

#endif
