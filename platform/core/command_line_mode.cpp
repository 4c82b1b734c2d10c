// The application's view of the command line (command_line_mode.h).
#include "command_line_mode.h"

#include "internal.h"

Boolean GetCommandLineMode(SInt16* width, SInt16* height) {
  const CommandLine& line = CommandLineOptions();
  if (!line.modeGiven) return false;
  *width = static_cast<SInt16>(line.width);
  *height = static_cast<SInt16>(line.height);
  return true;
}
