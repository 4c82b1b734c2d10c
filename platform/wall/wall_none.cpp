// The wall in a build without MPI: there is none. The command line refuses
// --wall (options/command_line.cpp asks WallBuiltWithMpi), so nothing below
// is reached with a wall asked for.
#include "wall/wall.h"

bool WallBuiltWithMpi(void) { return false; }
bool WallActive(void) { return false; }
void WallStart(const CommandLine&) {}
bool WallBeforeSwap(void) { return true; }
bool WallAfterSwap(void) { return true; }
void WallNoteCheckDone(void) {}
void WallNoteQuit(void) {}
int WallEndStatus(int localStatus) { return localStatus; }
int WallRunDoctor(int (*doctor)(bool json), bool json) { return doctor(json); }
