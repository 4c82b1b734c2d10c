// The SDL attributes a pixel format's window is made with, where SDL's own
// types are needed: for the context layer and its tests.
#ifndef STEREOTEST_PLATFORM_CONTEXT_GL_ATTRIBUTES_H
#define STEREOTEST_PLATFORM_CONTEXT_GL_ATTRIBUTES_H

#include <SDL.h>

#include <vector>

#include "context/context.h"

// ---- The pixel format: asked for and obtained (sdl_agl.cpp) ---------------

struct SdlGlAttribute {
  SDL_GLattr attribute;
  int value;
};

// The SDL attributes, in order, that a window for the request is made with.
std::vector<SdlGlAttribute> ContextGlAttributesFor(const SdlGlRequest& request);

#endif
