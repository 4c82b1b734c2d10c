// Opening and closing the full-screen stereo display, and the reporting of
// set-up and drawing errors through DebugStr.
#ifndef STEREOTEST_DISPLAY_H
#define STEREOTEST_DISPLAY_H

#include "agl.h"
#include "toolbox.h"

void SetupGL(void);
void CleanUpGL(void);
AGLContext SetupAGLFullScreen(GDHandle display, const SInt16* pDepth, const SInt16* pWidth,
                              const SInt16* pHeight);
void CleanupAGL(AGLContext ctx);

// Texts longer than 255 characters are cut to 255.
void ReportError(const char* strError);
void CToPStr(StringPtr outString, const char* inString);
// Each reports at most one pending error and returns its code (0 for none).
GLenum aglDebugStr(void);
GLenum glDebugStr(void);

#endif
