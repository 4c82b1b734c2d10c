// SDL events turned into event records, one hand-built event (and the event
// that follows it) at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox.h"
#include "toolbox/events.h"
#include "toolbox/video.h"
#include "toolbox_test_window.h"

namespace {

SDL_Event WindowEvent(Uint8 which, Uint32 windowID) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowID;
  e.window.event = which;
  return e;
}

SDL_Event Button(Uint32 type, int x, int y, Uint32 windowID) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.button.windowID = windowID;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Plain(Uint32 type) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  return e;
}

std::string Describe(EventKind what, UInt32 message, EventModifiers modifiers) {
  char text[96];
  std::snprintf(text, sizeof text, "what %u message 0x%08X modifiers 0x%04X", unsigned{what},
                unsigned{message}, unsigned{modifiers});
  return text;
}

const UInt32 kQuitV = kAEQuitApplication >> 16;
const UInt32 kQuitH = kAEQuitApplication & 0xFFFF;

struct TranslateCase {
  const char* name;
  SDL_Event event;
  bool hasNext;
  SDL_Event next;
  bool produced;
  EventKind what;
  UInt32 message;
  EventModifiers modifiers;
  bool usedNext;
};

class TranslateTest : public StereoWindowTest {};

TEST_F(TranslateTest, EachKindOfEventGivesItsRecord) {
  const Uint32 w = WindowID();
  const Uint32 other = w + 1000;
  const SDL_Event none = Plain(SDL_FIRSTEVENT);
  const UInt32 suspend = UInt32{suspendResumeMessage} << 24;
  // The key codes are the scancodes' low bytes: '=' 0x2E, '-' 0x2D,
  // keypad '+' 0x57, Q 0x14, E 0x08, F1 0x3A, A 0x04.
  const std::vector<TranslateCase> cases = {
      {"plus: '=' with Shift, then its text", Key('=', SDL_SCANCODE_EQUALS, KMOD_LSHIFT, w), true,
       Text("+", w), true, keyDown, 0x2E2B, shiftKey, true},
      {"minus and its text", Key('-', SDL_SCANCODE_MINUS, 0, w), true, Text("-", w), true, keyDown,
       0x2D2D, 0, true},
      {"keypad plus and its text", Key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, w), true,
       Text("+", w), true, keyDown, 0x572B, 0, true},
      {"keypad plus without text", Key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, w), false, none, true,
       keyDown, 0x5700, 0, false},
      {"Ctrl-Q, no text: the plain letter", Key('q', SDL_SCANCODE_Q, KMOD_LCTRL, w), false, none,
       true, keyDown, 0x1471, cmdKey, false},
      {"Super-Q counts as Command", Key('q', SDL_SCANCODE_Q, KMOD_RGUI, w), false, none, true,
       keyDown, 0x1471, cmdKey, false},
      {"right Ctrl with Shift", Key('q', SDL_SCANCODE_Q, KMOD_RCTRL | KMOD_RSHIFT, w), false, none,
       true, keyDown, 0x1471, cmdKey | shiftKey, false},
      {"Alt and caps lock", Key('a', SDL_SCANCODE_A, KMOD_LALT | KMOD_CAPS, w), true, Text("A", w),
       true, keyDown, 0x0441, optionKey | alphaLock, true},
      {"a held key repeats", Key('-', SDL_SCANCODE_MINUS, 0, w, true), true, Text("-", w), true,
       autoKey, 0x2D2D, 0, true},
      {"a key with no character", Key(SDLK_F1, SDL_SCANCODE_F1, 0, w), false, none, true, keyDown,
       0x3A00, 0, false},
      {"Latin-1 text", Key('e', SDL_SCANCODE_E, 0, w), true, Text("\xC3\xA9", w), true, keyDown,
       0x08E9, 0, true},
      {"text beyond Latin-1 gives no character", Key('e', SDL_SCANCODE_E, KMOD_RALT, w), true,
       Text("\xE2\x82\xAC", w), true, keyDown, 0x0800, optionKey, true},
      {"a key followed by something other than text", Key('=', SDL_SCANCODE_EQUALS, 0, w), true,
       Button(SDL_MOUSEBUTTONDOWN, 1, 1, w), true, keyDown, 0x2E3D, 0, false},
      {"text of another window is not the key's", Key('=', SDL_SCANCODE_EQUALS, 0, w), true,
       Text("+", other), true, keyDown, 0x2E3D, 0, false},
      {"focus gained resumes", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, w), false, none, true,
       osEvt, suspend | resumeFlag, 0, false},
      {"focus lost suspends", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, w), false, none, true, osEvt,
       suspend, 0, false},
      {"expose names the window", WindowEvent(SDL_WINDOWEVENT_EXPOSED, w), false, none, true,
       updateEvt, w, 0, false},
      {"window close asks to quit", WindowEvent(SDL_WINDOWEVENT_CLOSE, w), false, none, true,
       kHighLevelEvent, kCoreEventClass, 0, false},
      {"SDL_QUIT asks to quit", Plain(SDL_QUIT), false, none, true, kHighLevelEvent,
       kCoreEventClass, 0, false},
      {"Esc asks to quit, as a close request does", Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, w),
       false, none, true, kHighLevelEvent, kCoreEventClass, 0, false},
      {"Esc held asks to quit, not to repeat a key",
       Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, w, true), false, none, true, kHighLevelEvent,
       kCoreEventClass, 0, false},
      {"Esc with Ctrl asks to quit, never for a menu",
       Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LCTRL, w), false, none, true, kHighLevelEvent,
       kCoreEventClass, 0, false},
      {"Esc leaves the event after it alone", Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, w), true,
       Text("+", w), true, kHighLevelEvent, kCoreEventClass, 0, false},
      {"a key mapped to Esc quits", Key(SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK, 0, w), false, none,
       true, kHighLevelEvent, kCoreEventClass, 0, false},
      {"the Esc scancode under another keysym is that key",
       Key(SDLK_CAPSLOCK, SDL_SCANCODE_ESCAPE, 0, w), false, none, true, keyDown, 0x2900, 0, false},
      {"events of another window are dropped", WindowEvent(SDL_WINDOWEVENT_EXPOSED, other), false,
       none, false, 0, 0, 0, false},
      {"a window event the program has no use for", WindowEvent(SDL_WINDOWEVENT_MOVED, w), false,
       none, false, 0, 0, 0, false},
      {"Shift on its own is no key press", Key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, w),
       false, none, false, 0, 0, 0, false},
      {"Ctrl on its own is no key press", Key(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, w), false,
       none, false, 0, 0, 0, false},
      {"caps lock on its own is no key press",
       Key(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, w), false, none, false, 0, 0, 0, false},
      {"key up is dropped", Plain(SDL_KEYUP), false, none, false, 0, 0, 0, false},
      {"text on its own is dropped", Text("+", w), false, none, false, 0, 0, 0, false},
      {"mouse up is dropped", Button(SDL_MOUSEBUTTONUP, 1, 1, w), false, none, false, 0, 0, 0,
       false},
      {"mouse motion is dropped", Plain(SDL_MOUSEMOTION), false, none, false, 0, 0, 0, false},
  };
  for (const TranslateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventRecord got = {};
    bool usedNext = !c.usedNext;
    const bool produced =
        ToolboxTranslateEvent(c.event, c.hasNext ? &c.next : nullptr, &got, &usedNext);
    ASSERT_EQ(c.produced, produced)
        << "expected the event to be " << (c.produced ? "translated" : "dropped");
    EXPECT_EQ(c.usedNext, usedNext)
        << "expected the following event to be " << (c.usedNext ? "taken" : "left");
    if (!produced) continue;
    EXPECT_EQ(Describe(c.what, c.message, c.modifiers),
              Describe(got.what, got.message, got.modifiers));
    if (c.what == kHighLevelEvent) {
      EXPECT_EQ(kQuitV, UInt32{static_cast<UInt16>(got.where.v)}) << "quit event ID, high half";
      EXPECT_EQ(kQuitH, UInt32{static_cast<UInt16>(got.where.h)}) << "quit event ID, low half";
    }
  }
}

TEST_F(TranslateTest, MouseDownIsInScreenCoordinates) {
  const SDL_Event click = Button(SDL_MOUSEBUTTONDOWN, 10, 20, WindowID());
  EventRecord got = {};
  bool usedNext = true;
  ASSERT_TRUE(ToolboxTranslateEvent(click, nullptr, &got, &usedNext));
  EXPECT_EQ(mouseDown, got.what);
  EXPECT_EQ(kWindowX + 10, got.where.h) << "expected the window's left edge plus the click's x";
  EXPECT_EQ(kWindowY + 20, got.where.v) << "expected the window's top edge plus the click's y";
}

TEST_F(TranslateTest, ExposeMessageLeadsBackToTheStereoWindowPort) {
  EventRecord got = {};
  bool usedNext = false;
  ASSERT_TRUE(ToolboxTranslateEvent(WindowEvent(SDL_WINDOWEVENT_EXPOSED, WindowID()), nullptr, &got,
                                    &usedNext));
  WindowPtr window = GetWindowFromEventMessage(got.message);
  ASSERT_NE(window, nullptr) << "expected the update event's message to name the stereo window";
  GrafPtr screen = nullptr;
  GetPort(&screen);
  ASSERT_NE(screen, nullptr) << "expected a current port at start";
  CGrafPtr windowPort = GetWindowPort(window);
  ASSERT_NE(windowPort, nullptr);
  EXPECT_NE(screen, windowPort) << "expected the window's port to differ from the screen's";
  SetPort(windowPort);
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(windowPort, current);
  SetPort(screen);
  GetPort(&current);
  EXPECT_EQ(screen, current) << "expected the saved port back";
  EXPECT_EQ(GetWindowFromEventMessage(got.message + 1000), nullptr)
      << "expected no window for a message naming none";
}

TEST_F(TranslateTest, WhenCountsTicksOfTheClock) {
  const UInt32 before = static_cast<UInt32>(UpTime() / 1000000u * 60u / 1000u);
  EventRecord got = {};
  bool usedNext = false;
  ASSERT_TRUE(ToolboxTranslateEvent(Plain(SDL_QUIT), nullptr, &got, &usedNext));
  const UInt32 after = static_cast<UInt32>(UpTime() / 1000000u * 60u / 1000u);
  EXPECT_LE(before, got.when) << "expected when in ticks (1/60 s) since start-up";
  EXPECT_GE(after, got.when) << "expected when in ticks (1/60 s) since start-up";
}

TEST_F(TranslateTest, FindWindowParts) {
  struct PartCase {
    const char* name;
    SInt16 v, h;
    SInt16 part;
    bool inWindow;
  };
  const PartCase cases[] = {
      {"top row of the screen", 0, 5, inMenuBar, false},
      {"last row of the menu bar", 19, 5, inMenuBar, false},
      {"inside the window", kWindowY + 10, kWindowX + 10, inContent, true},
      {"window's last pixel", kWindowY + kWindowHeight - 1, kWindowX + kWindowWidth - 1, inContent,
       true},
      {"just right of the window", kWindowY + 10, kWindowX + kWindowWidth, inDesk, false},
      {"below the window", kWindowY + kWindowHeight, kWindowX + 10, inDesk, false},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Point where;
    where.v = c.v;
    where.h = c.h;
    WindowPtr window = reinterpret_cast<WindowPtr>(&where);  // anything but NULL
    EXPECT_EQ(c.part, FindWindow(where, &window));
    if (c.inWindow) {
      EXPECT_EQ(GetWindowFromEventMessage(WindowID()), window) << "expected the stereo window";
    } else {
      EXPECT_EQ(nullptr, window) << "expected no window";
    }
  }
}

}  // namespace
