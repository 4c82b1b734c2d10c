// The messages (messages.cpp): DebugStr's lines, the program's name they
// carry, the fault on the way out that the exit status tells.
#ifndef STEREOTEST_PLATFORM_CORE_MESSAGES_H
#define STEREOTEST_PLATFORM_CORE_MESSAGES_H

#include <string>

#include "toolbox.h"

// The program's name as every line shows it: argv[0] without its folders,
// escaped as an outside value is. The buffer lives until the process ends.
const char* CoreProgramName();

// DebugStr and ExitToShell (toolbox.h). A line whose write a stop signal
// interrupts is dropped: the toolbox, which takes the signals, tells
// through its hook (core/platform_hooks.h).

// A fault on the way out that the exit status must tell, though the run
// was quit as usual (the display's configuration not given back as it was
// recorded): from then on aglSelfCheckStatus gives 1.
void CoreNoteEndFault(void);
bool CoreEndFaultNoted(void);
// Says one line of the layer's own through DebugStr: a full stop added
// where it lacks one, cut to the 255 characters a message holds.
void CoreSay(std::string text);

#endif
