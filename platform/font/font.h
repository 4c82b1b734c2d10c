// What the font folder offers the context layer beside the toolbox's font
// calls (include/toolbox.h): fontconfig's start read ahead.
#pragma once

// Reads fontconfig's configuration and its font caches on a thread of
// their own, while the program goes on making its full-screen context; the
// next family looked for (GetFNum) takes them rather than reading them
// itself, and says then what the reading met. Nothing under a limit of the
// address space (the thread's stack counts against it, beside the GL
// driver's), where a thread cannot be started, or where one was read
// ahead already and not taken.
void FontPrepareConfig(void);
