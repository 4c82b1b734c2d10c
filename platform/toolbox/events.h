// The toolbox's translation of SDL's events, where SDL's own types are
// needed: for the toolbox and its tests.
#ifndef STEREOTEST_PLATFORM_TOOLBOX_EVENTS_H
#define STEREOTEST_PLATFORM_TOOLBOX_EVENTS_H

#include <SDL.h>

#include "toolbox/video.h"

// ---- The toolbox (sdl_toolbox.cpp) ----------------------------------------

// Turns one SDL event into an event record. next is the event that follows
// it in SDL's queue, or NULL: a key that types text is followed by its
// text, which gives the key's character, and *usedNext then says the record
// took it too. False when the event means nothing to the program.
bool ToolboxTranslateEvent(const SDL_Event& event, const SDL_Event* next, EventRecord* record,
                           bool* usedNext);

#endif
