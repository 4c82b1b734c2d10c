// The calls that go up the layer: a folder that must reach one above it,
// which it may not include, calls through this one table, which entry/
// fills in once before main from the folders that answer. A hook left
// null (a test program's scripted layer, or before entry/ has run) is
// taken as "nothing there", each at its call as written below.
#ifndef STEREOTEST_PLATFORM_CORE_PLATFORM_HOOKS_H
#define STEREOTEST_PLATFORM_CORE_PLATFORM_HOOKS_H

#include <string>

// As SDL declares it: the hooks name the window without SDL.
struct SDL_Window;
// The emulated pair (outputs/outputs.h).
struct GlEmuPair;

struct PlatformHooks {
  // core/ reading the run options when they are asked for before any
  // reading (options/, OptionsRead); null: the defaults.
  void (*readOptions)(void) = nullptr;
  // core/'s messages: whether a stop signal waits, so that a line it would
  // interrupt is dropped (toolbox/, ToolboxStopSignalPending); null: never.
  bool (*stopPending)(void) = nullptr;
  // core/'s Apple events: told whenever the quit event is processed,
  // before its handler runs (wall/, WallNoteQuit, which tells the wall's
  // other nodes); null: nobody.
  void (*quitHeard)(void) = nullptr;
  // outputs/'s emulated pair: the GL library's entry points (context/,
  // ContextGlProcAddress); null: none found.
  void* (*glProcAddress)(const char* name) = nullptr;
  // outputs/'s wrapped GL calls: the pair the program's draws and queries
  // are routed to, as the one holder of what is current has it now
  // (context/, ContextRoutedPair); null: none, the calls go to GL as they are.
  GlEmuPair* (*routedPair)(void) = nullptr;
  // toolbox/'s stop: the display given back before the process stops, and
  // taken again after it continues (context/, ContextGiveBackForStop,
  // ContextTakeAgainAfterStop); null: nothing given back.
  bool (*giveBackForStop)(void) = nullptr;
  bool (*takeAgainAfterStop)(std::string* why) = nullptr;
  // toolbox/: the window the full-screen context draws into, whose clicks,
  // focus and exposes the toolbox reads, as the one holder of what is
  // current has it now (context/, ContextShownWindow); null: none.
  SDL_Window* (*stereoWindow)(void) = nullptr;
  // x11/: the line a second quit signal says while the X side ends the
  // program at once (toolbox/, ToolboxSetSecondQuitLine); null: nowhere.
  void (*secondQuitLine)(const std::string& line) = nullptr;
};

// The table as installed; every hook null before.
const PlatformHooks& CoreHooksInstalled(void);
// Installs hooks in place of the table (entry/, once; a test, to put a
// fake in or, with PlatformHooks{}, to take them all out).
void CoreInstallHooks(const PlatformHooks& hooks);

#endif  // STEREOTEST_PLATFORM_CORE_PLATFORM_HOOKS_H
