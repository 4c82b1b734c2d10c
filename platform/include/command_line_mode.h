// What the command line asks of the application: the full-screen mode's size
// (--mode; with --mode=desktop, the chosen screen's current mode). The rate,
// the window and the screen stay in the platform layer.
#ifndef STEREOTEST_PLATFORM_COMMAND_LINE_MODE_H
#define STEREOTEST_PLATFORM_COMMAND_LINE_MODE_H

#include "toolbox.h"

// C linkage, as the toolbox's: a test stands in for it by the linker's --wrap.
#ifdef __cplusplus
extern "C" {
#endif

// True with the requested width and height when the command line named a
// mode (or the desktop's, read from the display); false, leaving both
// alone, when it did not (or the display cannot be read yet: its set-up
// then says why).
Boolean GetCommandLineMode(SInt16* width, SInt16* height);

#ifdef __cplusplus
}
#endif

#endif
