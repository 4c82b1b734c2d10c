// A hidden SDL window at a known place standing for the stereo window, for
// the toolbox tests that run on SDL's dummy video driver.
#ifndef STEREOTEST_TESTS_TOOLBOX_TEST_WINDOW_H
#define STEREOTEST_TESTS_TOOLBOX_TEST_WINDOW_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/platform_hooks.h"
#include "toolbox.h"
#include "toolbox/events.h"
#include "toolbox/video.h"

// The toolbox's stereo window as the context layer's hook would give it:
// window; with NULL, the hooks as entry/ installed them.
inline SDL_Window*& TestStereoWindow() {
  static SDL_Window* window = nullptr;
  return window;
}
inline void UseStereoWindow(SDL_Window* window) {
  static const PlatformHooks installed = CoreHooksInstalled();
  TestStereoWindow() = window;
  PlatformHooks hooks = installed;
  if (window != nullptr) hooks.stereoWindow = [] { return TestStereoWindow(); };
  CoreInstallHooks(hooks);
}

// Hand-built SDL events, as SDL would deliver them.
inline SDL_Event Key(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, Uint32 windowID,
                     bool repeat = false) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.windowID = windowID;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  return e;
}

inline SDL_Event Text(const char* text, Uint32 windowID) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = windowID;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

class StereoWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWindowX = 100;
  static constexpr int kWindowY = 50;
  static constexpr int kWindowWidth = 320;
  static constexpr int kWindowHeight = 240;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(ToolboxEnsureVideo(&why)) << why;
    window_ = SDL_CreateWindow("toolbox test", kWindowX, kWindowY, kWindowWidth, kWindowHeight,
                               SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    UseStereoWindow(window_);
    DrainEvents();
  }

  void TearDown() override {
    UseStereoWindow(nullptr);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    DrainEvents();
  }

  // Whatever creating and destroying windows queued, so that each test
  // starts from an empty queue.
  static void DrainEvents() {
    EventRecord record;
    while (WaitNextEvent(everyEvent, &record, 0, nullptr)) {
    }
  }

  Uint32 WindowID() const { return SDL_GetWindowID(window_); }

  SDL_Window* window_ = nullptr;
};

#endif
