// Reading the run options from the environment and the command line:
// parse, help, version, and the options the program was started with.
// Uses the core and the output table, whose rows name --output's values.
#ifndef STEREOTEST_PLATFORM_OPTIONS_OPTIONS_H
#define STEREOTEST_PLATFORM_OPTIONS_OPTIONS_H

#include <string>

#include "core/agl_error.h"
#include "core/command_line_values.h"
#include "core/picture_state.h"
#include "core/run_options.h"

// Reads the options from the environment; the pixel format's choice does,
// at the start of each set-up (once in a run of the program).
void OptionsRead(void);

// A command-line flag's value for one of these variables
// (STEREO_EMULATION, STEREOTEST_CHECK, STEREOTEST_WATCHDOG, ...), which the
// reading of the options takes in place of the environment's: a flag wins
// over its variable, and is refused as the variable would be.
void OptionsOverrideVariable(const std::string& name, const std::string& value);

// Reads argv (argv[0] the program's name) into *line; uses getopt_long's
// global state and leaves it reset. emulation is STEREO_EMULATION's value
// as the environment has it (NULL when unset), which a flag overrides.
// --output's names are the output table's.
void OptionsParseCommandLine(int argc, char** argv, const char* emulation, CommandLine* line);

// The options the program was started with (kRun with nothing given until
// OptionsStartCommandLine ran).
const CommandLine& OptionsCommandLine(void);
// Parses the program's own arguments and hands the variables they stand
// for to the run options (OptionsOverrideVariable). Help, version and a
// bad command line end the process here, with their output and status,
// before anything else has run; the doctor is left to the caller
// (command_line_entry.cpp, linked into the program alone), which runs it.
void OptionsStartCommandLine(int argc, char** argv);

std::string OptionsUsage(void);
std::string OptionsVersion(void);
// Writes text, the run's result, on standard output (what stdio holds is
// flushed first). A write that fails is said in one line on standard
// error with its cause, as GNU tools say it; false then, and the caller
// ends with kCommandLineWriteErrorStatus.
bool OptionsWriteResult(const std::string& text);

#endif
