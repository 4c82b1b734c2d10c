// The process's entry point, main, and what runs before the application's
// (platform_main.h gives that one its name), in this order:
//   1. from .preinit_array, before the shared libraries' initialisers: the
//      standard streams and SIGPIPE made harmless (toolbox/sdl_video.cpp),
//      which must come before anything may write or open a descriptor;
//   2. main: the calls that go up the layer installed, in one table
//      (core/platform_hooks.h), the options' reader among them
//      (options/options.cpp), so that whatever asks for them first has them
//      read from the environment; then a start under the display-mode
//      watchdog's name becomes the watchdog and ends there
//      (x11/xrr_watchdog.cpp); then, in the program alone, its command line
//      (command_line_entry.cpp): help, version, the doctor and a bad command
//      line end the process before anything has touched the display;
//   3. the application's main, whose result is the exit status.
// Linked into every binary that links the layer, so that a test program's
// watchdog starts as the program's does.
#include "entry/entry.h"

#include "context/context.h"
#include "core/platform_hooks.h"
#include "display/display.h"
#include "options/options.h"
#include "platform_main.h"
#include "toolbox/video.h"
#include "wall/wall.h"
#include "x11/x11.h"

namespace {

void EntryBeforeLibraries(int, char**, char**) { ToolboxMakeStandardStreamsSafe(); }

using EntryPreinit = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const EntryPreinit sPreinit = EntryBeforeLibraries;

// The calls that go up the layer, each answered by the folder above that
// owns what it asks.
PlatformHooks EntryHooks() {
  PlatformHooks hooks;
  hooks.readOptions = OptionsRead;
  hooks.stopPending = ToolboxStopSignalPending;
  hooks.quitHeard = WallNoteQuit;
  hooks.glProcAddress = ContextGlProcAddress;
  hooks.routedPair = ContextRoutedPair;
  hooks.giveBackForStop = ContextGiveBackForStop;
  hooks.takeAgainAfterStop = ContextTakeAgainAfterStop;
  hooks.stereoWindow = ContextShownWindow;
  hooks.secondQuitLine = ToolboxSetSecondQuitLine;
  return hooks;
}

}  // namespace

// platform_main.h has renamed main; this is the process's own.
#undef main

int main(int argc, char** argv) {
  CoreInstallHooks(EntryHooks());
  X11WatchdogEntry(argc, argv);
  if (EntryCommandLine != nullptr) EntryCommandLine(argc, argv);
  return ApplicationMain(argc, argv);
}
