// The layer's main (entry.cpp), which runs the application's, and the part
// of what it runs first that only the program links (command_line_entry.cpp).
#ifndef STEREOTEST_PLATFORM_ENTRY_ENTRY_H
#define STEREOTEST_PLATFORM_ENTRY_ENTRY_H

// The program's reading of its own command line: help, version and a bad
// command line end the process with their output and status, the doctor
// runs and ends it; otherwise the run options take the flags. Defined in
// the program alone (platform_command_line), so that test programs keep
// their arguments: weak, and null where it is not linked.
void EntryCommandLine(int argc, char** argv) __attribute__((weak));

#endif
