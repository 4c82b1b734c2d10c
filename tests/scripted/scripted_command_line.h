// Scripting the command line's mode (command_line_mode.h) in the scripted
// platform layer: none is given until a test says so.
#ifndef STEREOTEST_TESTS_SCRIPTED_COMMAND_LINE_H
#define STEREOTEST_TESTS_SCRIPTED_COMMAND_LINE_H

#include "toolbox.h"

namespace scripted {

// The mode GetCommandLineMode gives from now on; given false: none.
void SetCommandLineMode(bool given, SInt16 width, SInt16 height);

}  // namespace scripted

#endif
