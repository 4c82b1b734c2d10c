// The program's entry point and event loop.
#ifndef STEREOTEST_SHELL_H
#define STEREOTEST_SHELL_H

#include "toolbox.h"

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
