// The application toolbox over SDL2: the event wait and the translation of
// SDL events into event records, event-loop timers, ports and the clock.
// Everything runs on the main thread.
//
// Left out: mouse regions, mouse-moved, key-up, mouse-up and activate events
// are not produced. The Menu Manager, Gestalt, Apple events, the message
// sink and durations are the core's (platform/core), font numbers
// ft_font.cpp's and the main device sdl_video.cpp's.
#include <time.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/toolbox_state.h"
#include "x11/x11.h"

ToolboxState& ToolboxKept(void) {
  static ToolboxState state;
  return state;
}

void ToolboxResetState(void) {
  ToolboxState& kept = ToolboxKept();
  ToolboxState fresh;
  fresh.lastTimerID = kept.lastTimerID;
  fresh.videoReady = kept.videoReady;
  fresh.videoRefusal = kept.videoRefusal;
  kept = std::move(fresh);
}

namespace {

constexpr OSErr kParamErr = -50;
constexpr UInt64 kNanosPerMilli = 1000000u;
constexpr UInt64 kNanosPerSecond = 1000000000u;
// Rows at the top of the screen that count as the menu bar for clicks.
constexpr int kMenuBarHeight = 20;
// A single SDL wait lasts no longer than this, so that a quit signal that
// arrives while nothing else happens is still noticed promptly.
constexpr UInt64 kLongestSdlWait = 50 * kNanosPerMilli;
// The classic mask bit of high-level events; the other kinds use 1 << what.
constexpr EventMask kHighLevelEventMask = 0x0400;

// ---- Clock --------------------------------------------------------------

AbsoluteTime Now() { return ToolboxKept().clock(); }

UInt32 TicksAt(AbsoluteTime t) { return static_cast<UInt32>(t / kNanosPerMilli * 60u / 1000u); }

// ---- Windows and ports --------------------------------------------------

// The port and window objects are the layer's own; the program only ever
// hands back what it was given.
struct SdlPortRecord {
  const char* name;
};
struct SdlWindowRecord {
  SdlPortRecord* port;
};

SdlPortRecord sScreenPort = {"screen"};
SdlPortRecord sStereoPort = {"stereo window"};
SdlWindowRecord sStereoWindowRecord = {&sStereoPort};
GrafPtr sCurrentPort = reinterpret_cast<GrafPtr>(&sScreenPort);

WindowPtr StereoWindowPtr() { return reinterpret_cast<WindowPtr>(&sStereoWindowRecord); }

bool IsStereoWindowID(Uint32 windowID) {
  SDL_Window* window = ToolboxStereoWindow();
  return window != nullptr && SDL_GetWindowID(window) == windowID;
}

Point GlobalMousePosition() {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  Point where;
  where.v = static_cast<SInt16>(y);
  where.h = static_cast<SInt16>(x);
  return where;
}

// ---- Event records ------------------------------------------------------

EventModifiers SdlModifiers(Uint16 mod) {
  EventModifiers modifiers = 0;
  // Ctrl and Super both stand for the Command key: Ctrl-Q is how a Linux
  // user expects to quit, Super-Q how a Mac user does.
  if (mod & (KMOD_CTRL | KMOD_GUI)) modifiers |= cmdKey;
  if (mod & KMOD_SHIFT) modifiers |= shiftKey;
  if (mod & KMOD_ALT) modifiers |= optionKey;
  if (mod & KMOD_CAPS) modifiers |= alphaLock;
  return modifiers;
}

bool IsModifierKey(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_MODE;
}

// The first character of UTF-8 text when it is in Latin-1, else 0: a key
// event carries one byte of character.
UInt8 FirstLatin1Character(const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
    const unsigned code = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    // Overlong forms of ASCII are malformed, not characters.
    return code >= 0x80 && code <= 0xFF ? static_cast<UInt8>(code) : 0;
  }
  // Three- and four-byte forms all lie above 0xFF.
  return 0;
}

EventRecord QuitEventRecord() {
  return CoreQuitEvent(TicksAt(Now()), SdlModifiers(SDL_GetModState()));
}

EventMask MaskOf(EventKind what) {
  if (what == kHighLevelEvent) return kHighLevelEventMask;
  return what < 16 ? static_cast<EventMask>(1u << what) : 0;
}

void Enqueue(const EventRecord& record) {
  // A close request comes as both a window close and SDL_QUIT, and a signal
  // may come on top: the program needs to be asked to quit only once. The
  // quit goes ahead of whatever input is queued, so that no burst of keys
  // holds it up.
  if (CoreIsQuitEvent(record)) {
    for (const EventRecord& queued : ToolboxKept().queue)
      if (CoreIsQuitEvent(queued)) return;
    ToolboxKept().queue.push_front(record);
    return;
  }
  ToolboxKept().queue.push_back(record);
}

bool TakeQueued(EventMask mask, EventRecord* record) {
  for (auto it = ToolboxKept().queue.begin(); it != ToolboxKept().queue.end(); ++it) {
    if (MaskOf(it->what) & mask) {
      *record = *it;
      ToolboxKept().queue.erase(it);
      return true;
    }
  }
  return false;
}

void PumpSdlEvents() {
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    // A key that types text is followed by its text in the same pump; the
    // translation needs both to know the character.
    SDL_Event next;
    const bool haveNext =
        SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    EventRecord record;
    bool usedNext = false;
    if (ToolboxTranslateEvent(event, haveNext ? &next : nullptr, &record, &usedNext))
      Enqueue(record);
    if (usedNext) SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

// ---- Event-loop timers --------------------------------------------------

constexpr AbsoluteTime kNever = UINT64_MAX;

char sMainEventLoop;

// Timer references are IDs rather than addresses, so that a reference kept
// after removal can never name a newer timer.
EventLoopTimerRef TimerRef(uintptr_t id) { return reinterpret_cast<EventLoopTimerRef>(id); }

UInt64 SecondsToNanos(double seconds) {
  if (!(seconds > 0)) return 0;
  // About 31 years: far beyond any wait, and clear of overflow when added.
  if (seconds > 1e9) return static_cast<UInt64>(1e18);
  return static_cast<UInt64>(seconds * 1e9 + 0.5);
}

void FireDueTimers(AbsoluteTime now) {
  ++ToolboxKept().firingDepth;
  // Timers installed by a callback wait for the next turn.
  const size_t count = ToolboxKept().timers.size();
  for (size_t i = 0; i < count; ++i) {
    SdlTimer& timer = ToolboxKept().timers[i];
    if (timer.removed || timer.due > now) continue;
    if (timer.interval == 0) {
      timer.due = kNever;
    } else {
      timer.due += timer.interval;
      // A timer that fell behind fires once and starts afresh from now:
      // a backlog of calls would only stall the loop further.
      if (timer.due <= now) timer.due = now + timer.interval;
    }
    // The callback may install timers, which can move the table.
    const EventLoopTimerUPP proc = timer.proc;
    void* const data = timer.data;
    proc(TimerRef(timer.id), data);
  }
  --ToolboxKept().firingDepth;
  if (ToolboxKept().firingDepth == 0) {
    for (size_t i = 0; i < ToolboxKept().timers.size();) {
      if (ToolboxKept().timers[i].removed)
        ToolboxKept().timers.erase(ToolboxKept().timers.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
  }
}

AbsoluteTime NextTimerDue() {
  AbsoluteTime next = kNever;
  for (const SdlTimer& timer : ToolboxKept().timers)
    if (!timer.removed && timer.due < next) next = timer.due;
  return next;
}

void SleepNanos(UInt64 nanos) {
  struct timespec span;
  span.tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
  span.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  // An interrupted sleep is not resumed: the signal may be a quit signal.
  nanosleep(&span, nullptr);
}

}  // namespace

// ---- Events ---------------------------------------------------------------

bool ToolboxTranslateEvent(const SDL_Event& event, const SDL_Event* next, EventRecord* record,
                           bool* usedNext) {
  *usedNext = false;
  EventRecord r = {};
  r.when = TicksAt(Now());
  r.where = GlobalMousePosition();
  r.modifiers = SdlModifiers(SDL_GetModState());
  switch (event.type) {
    case SDL_KEYDOWN: {
      // Esc is how a full-screen program is left: it asks to quit, as a
      // close request does, and never reaches the program as a key. The
      // key's symbol counts, not its place: Caps Lock mapped to Esc quits.
      if (event.key.keysym.sym == SDLK_ESCAPE) {
        r = QuitEventRecord();
        break;
      }
      // A modifier key on its own is no key press: it shows only in the
      // modifiers of the keys and clicks that come with it.
      if (IsModifierKey(event.key.keysym.scancode)) return false;
      r.what = event.key.repeat ? autoKey : keyDown;
      r.modifiers = SdlModifiers(event.key.keysym.mod);
      UInt8 character = 0;
      if (next != nullptr && next->type == SDL_TEXTINPUT &&
          next->text.windowID == event.key.windowID) {
        // The text is what the key typed with its modifiers and layout
        // ("+" for Shift and '='), which the keycode alone cannot tell.
        character = FirstLatin1Character(next->text.text);
        *usedNext = true;
      } else if (event.key.keysym.sym >= 0 && event.key.keysym.sym < 0x100) {
        // No text: Ctrl and Super swallow it, which leaves the plain letter.
        character = static_cast<UInt8>(event.key.keysym.sym);
      }
      const UInt32 keyCode = static_cast<UInt32>(event.key.keysym.scancode) & 0xFFu;
      r.message = character | (keyCode << 8);
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      int x = 0, y = 0;
      if (SDL_Window* window = SDL_GetWindowFromID(event.button.windowID))
        SDL_GetWindowPosition(window, &x, &y);
      r.what = mouseDown;
      r.where.v = static_cast<SInt16>(y + event.button.y);
      r.where.h = static_cast<SInt16>(x + event.button.x);
      break;
    }
    case SDL_WINDOWEVENT: {
      // The stereo window is the program's only window.
      if (!IsStereoWindowID(event.window.windowID)) return false;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        r.what = osEvt;
        r.message = (UInt32{suspendResumeMessage} << 24) | resumeFlag;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        r.what = osEvt;
        r.message = UInt32{suspendResumeMessage} << 24;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        r.what = updateEvt;
        r.message = event.window.windowID;
      } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        r = QuitEventRecord();
      } else {
        return false;
      }
      break;
    }
    case SDL_QUIT: {
      r = QuitEventRecord();
      break;
    }
    default: {
      return false;
    }
  }
  *record = r;
  return true;
}

void ToolboxPostQuitEvent(void) { Enqueue(QuitEventRecord()); }

void ToolboxSetClock(AbsoluteTime (*clock)(void)) {
  ToolboxKept().clock = clock != nullptr ? clock : UpTime;
}

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep,
                      RgnHandle /*mouseRgn: no mouse-moved events are made*/) {
  const bool video = ToolboxEnsureVideo(nullptr);
  // A tick is 1/60 s: 50,000,000 / 3 nanoseconds.
  const AbsoluteTime deadline = Now() + UInt64{sleep} * 50000000u / 3u;
  for (;;) {
    if (ToolboxStopSignalPending() && !ToolboxQuitSignalPending()) ToolboxStopForSignal();
    if (ToolboxQuitSignalPending() && !ToolboxKept().signalQuitQueued) {
      ToolboxKept().signalQuitQueued = true;
      Enqueue(QuitEventRecord());
    }
    if (video) {
      X11NoticeWatchdogEnd();
      PumpSdlEvents();
    }
    // An event already queued is handed over at once: the timers run while
    // the program waits, and then there is no wait. Firing them first would
    // cost a frame for every queued event.
    if (TakeQueued(eventMask, theEvent)) return true;
    FireDueTimers(Now());
    // A callback may have queued one (the self-check asks to quit).
    if (TakeQueued(eventMask, theEvent)) return true;

    const AbsoluteTime now = Now();
    if (now >= deadline) break;
    const AbsoluteTime timerDue = NextTimerDue();
    if (timerDue <= now) continue;
    UInt64 wait = deadline - now;
    if (timerDue - now < wait) wait = timerDue - now;
    if (wait > kLongestSdlWait) wait = kLongestSdlWait;
    // SDL waits in whole milliseconds; the render timer's half millisecond
    // needs a finer sleep.
    if (video && wait >= kNanosPerMilli)
      SDL_WaitEventTimeout(nullptr, static_cast<int>(wait / kNanosPerMilli));
    else
      SleepNanos(wait);
  }
  EventRecord none = {};
  none.what = nullEvent;
  none.when = TicksAt(Now());
  none.where = GlobalMousePosition();
  none.modifiers = SdlModifiers(SDL_GetModState());
  *theEvent = none;
  return false;
}

WindowPtr GetWindowFromEventMessage(UInt32 message) {
  return IsStereoWindowID(message) ? StereoWindowPtr() : nullptr;
}

// ---- Timers ---------------------------------------------------------------

EventLoopRef GetCurrentEventLoop(void) { return reinterpret_cast<EventLoopRef>(&sMainEventLoop); }

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine) { return userRoutine; }

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer) {
  if (inEventLoop != GetCurrentEventLoop() || inTimerProc == nullptr) return kParamErr;
  SdlTimer timer;
  timer.id = ++ToolboxKept().lastTimerID;
  timer.due = Now() + SecondsToNanos(inFireDelay);
  timer.interval = SecondsToNanos(inInterval);
  timer.proc = inTimerProc;
  timer.data = inTimerData;
  timer.removed = false;
  ToolboxKept().timers.push_back(timer);
  if (outTimer != nullptr) *outTimer = TimerRef(timer.id);
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  if (inTimer == nullptr) return noErr;
  const uintptr_t id = reinterpret_cast<uintptr_t>(inTimer);
  for (size_t i = 0; i < ToolboxKept().timers.size(); ++i) {
    if (ToolboxKept().timers[i].id != id || ToolboxKept().timers[i].removed) continue;
    // Inside a callback the firing loop still walks the table.
    if (ToolboxKept().firingDepth > 0)
      ToolboxKept().timers[i].removed = true;
    else
      ToolboxKept().timers.erase(ToolboxKept().timers.begin() + static_cast<std::ptrdiff_t>(i));
    return noErr;
  }
  return kParamErr;
}

// ---- Ports, windows, cursor -------------------------------------------------

void InitCursor(void) {
  if (!ToolboxEnsureVideo(nullptr)) return;
  SDL_SetCursor(SDL_GetDefaultCursor());
  SDL_ShowCursor(SDL_ENABLE);
}

SInt16 FindWindow(Point thePoint, WindowPtr* theWindow) {
  if (theWindow != nullptr) *theWindow = nullptr;
  if (thePoint.v >= 0 && thePoint.v < kMenuBarHeight) return inMenuBar;
  SDL_Window* window = ToolboxStereoWindow();
  if (window == nullptr) return inDesk;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (thePoint.h < x || thePoint.h >= x + w || thePoint.v < y || thePoint.v >= y + h) return inDesk;
  if (theWindow != nullptr) *theWindow = StereoWindowPtr();
  return inContent;
}

void GetPort(GrafPtr* port) {
  if (port != nullptr) *port = sCurrentPort;
}

void SetPort(GrafPtr port) { sCurrentPort = port; }

CGrafPtr GetWindowPort(WindowRef window) {
  if (window == nullptr) return nullptr;
  return reinterpret_cast<CGrafPtr>(reinterpret_cast<SdlWindowRecord*>(window)->port);
}

// Every update redraws the whole frame, so there is no update region to
// narrow the drawing to or to clear afterwards.
void BeginUpdate(WindowRef /*window*/) {}
void EndUpdate(WindowRef /*window*/) {}

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (r == nullptr) return;
  r->top = top;
  r->left = left;
  r->bottom = bottom;
  r->right = right;
}

// ---- Clock ------------------------------------------------------------------

AbsoluteTime UpTime(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<AbsoluteTime>(now.tv_sec) * kNanosPerSecond +
         static_cast<AbsoluteTime>(now.tv_nsec);
}
