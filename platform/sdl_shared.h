// What the SDL-backed files of the platform layer share with each other.
// Not part of the layer's interface: only platform/*.cpp include it.
#ifndef STEREOTEST_PLATFORM_SDL_SHARED_H
#define STEREOTEST_PLATFORM_SDL_SHARED_H

#include <SDL.h>

#include <string>

#include "agl.h"

// Initialises SDL's video subsystem once, with SDL's own signal handlers
// left out (the toolbox installs its own for SIGINT, SIGTERM and SIGHUP).
// False with SDL's text in *why when it cannot be initialised.
bool SdlEnsureVideo(std::string* why);

// True when SDL runs on a driver that shows nothing (offscreen, dummy).
bool SdlVideoDriverIsHeadless(void);

// The window that the full-screen context draws into, or NULL. The context
// layer sets it; the toolbox reads it for clicks, focus and exposes.
void SdlSetStereoWindow(SDL_Window* window);
SDL_Window* SdlStereoWindow(void);

// Reads the current display mode into the main device's pixel map.
void SdlRefreshMainDevice(void);

// True once SIGINT, SIGTERM or SIGHUP has arrived; the next event wait
// turns it into the quit event.
bool SdlQuitSignalPending(void);

// Leaves code pending for aglGetError, with a text that names the cause for
// aglErrorString. Reports nothing itself.
void AglRaiseError(GLenum code, const std::string& cause);

#endif
