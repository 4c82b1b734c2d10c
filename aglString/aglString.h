// Bitmap text in an OpenGL context: a 256-glyph display-list font, string
// drawing with it, and frame-rate counters that draw their rate as text.
// The caller holds a font's list base; the module keeps no font state.
#ifndef STEREOTEST_AGLSTRING_H
#define STEREOTEST_AGLSTRING_H

#include "agl.h"

// C linkage, like the layer below: a test can stand in for one operation by
// the linker's --wrap under its plain name.
#ifdef __cplusplus
extern "C" {
#endif

// The list base of a new 256-list font, or 0 when none could be made.
// ctx must be the current context.
GLuint BuildFontGL(AGLContext ctx, GLint fontID, Style face, GLint size);
// Deletes lists fontList to fontList + 255; 0 makes no call.
void DeleteFontGL(GLuint fontList);

// Both draw at the current raster position; a list base of 0 draws nothing.
void DrawCStringGL(const char* cstrOut, GLuint fontList);
void DrawPStringGL(ConstStr255Param pstrOut, GLuint fontList);

// The program's one counter: counts itself, and draws "FPS: %0.1f",
// refreshed by the first call 0.5 s or more after its interval began.
void DrawFrameRate(GLuint fontList);
// The same counter over storage that the caller keeps; cString must hold at
// least 19 bytes and a terminated text from the first call on.
void MultiWinDrawFrameRate(GLuint fontList, char* cString, SInt32* frames, AbsoluteTime* time);

#ifdef __cplusplus
}
#endif

#endif
