// A hidden SDL window at a known place standing for the stereo window, for
// the toolbox tests that run on SDL's dummy video driver.
#ifndef STEREOTEST_TESTS_TOOLBOX_TEST_WINDOW_H
#define STEREOTEST_TESTS_TOOLBOX_TEST_WINDOW_H

#include <gtest/gtest.h>

#include <string>

#include "sdl_shared.h"
#include "toolbox.h"

class StereoWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWindowX = 100;
  static constexpr int kWindowY = 50;
  static constexpr int kWindowWidth = 320;
  static constexpr int kWindowHeight = 240;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(SdlEnsureVideo(&why)) << why;
    window_ = SDL_CreateWindow("toolbox test", kWindowX, kWindowY, kWindowWidth, kWindowHeight,
                               SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SdlSetStereoWindow(window_);
    DrainEvents();
  }

  void TearDown() override {
    SdlSetStereoWindow(nullptr);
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
