// The program's run and event loop.
#ifndef STEREOTEST_SHELL_H
#define STEREOTEST_SHELL_H

#include "toolbox.h"

// The program as main runs it: set up, events until a quit, clean up. The
// exit status: 0 after a quit; 1 when the display could not be set up, so
// that a shell or script can tell the two apart; 2 when the self-check
// asked for found a fault.
int RunShell(void);
Boolean SetUp(void);
void InitToolbox(void);
void DoEvent(void);
Boolean WaitNextEventWrapper(EventMask eventMask, EventRecord* theEvent, UInt32 sleep,
                             RgnHandle mouseRgn);
void UpdateWrapper(EventRecord* theEvent);
void DoMenu(SInt32 menuResult);
void DoKey(SInt8 theKey, SInt8 theCode);
void CleanUp(void);

#endif
