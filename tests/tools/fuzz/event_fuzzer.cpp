// libFuzzer target: arbitrary event records, and sequences of them, handed
// to DoEvent over the scripted toolbox after the program's own SetUp. Beside
// the sanitizers' checks, it aborts when the zoom factor changes other than
// by a zoom key, or the program is told to stop other than by the File
// menu's Quit or the quit event. Built by the event_fuzzer target of a
// clang build with STEREOTEST_FUZZ (tests/tools/fuzz/CMakeLists.txt).
//
// Input: byte 0 chooses the layout (bit 0: the Aqua one, without a Quit
// item); bytes 1-4 are what a click in the menu bar chooses; then records of
// 13 bytes: a selector (0 mod 8: a wait with no event, when the render
// timer draws a frame; bit 7: the kind taken as it is, else mapped to one
// the shell handles), the kind (2), message (4), where (4), modifiers (2).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "app_state_reset.h"
#include "scripted.h"
#include "shell.h"

namespace {

const EventKind kKinds[] = {nullEvent, mouseDown, keyDown,        autoKey,
                            updateEvt, osEvt,     kHighLevelEvent};
const SInt32 kQuitMenuItem = (129 << 16) | 1;

[[noreturn]] void Violation(const char* what, const EventRecord& e) {
  std::fprintf(stderr,
               "event_fuzzer: %s after what=%u message=0x%08X where=(%d,%d) modifiers=0x%04X "
               "(gfScale %.9g, gDone %d)\n",
               what, e.what, static_cast<unsigned>(e.message), e.where.v, e.where.h, e.modifiers,
               static_cast<double>(gfScale), gDone ? 1 : 0);
  std::abort();
}

bool IsQuitEvent(const EventRecord& e) {
  return e.what == kHighLevelEvent && e.message == kCoreEventClass &&
         ((static_cast<UInt32>(static_cast<UInt16>(e.where.v)) << 16) |
          static_cast<UInt16>(e.where.h)) == kAEQuitApplication;
}

bool IsKey(const EventRecord& e) { return e.what == keyDown || e.what == autoKey; }

void ResetApplication() {
  scripted::Reset();
  ResetApplicationState();
}

UInt32 Read32(const uint8_t* p) {
  return static_cast<UInt32>(p[0]) << 24 | static_cast<UInt32>(p[1]) << 16 |
         static_cast<UInt32>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  ResetApplication();
  const bool aqua = (data[0] & 1) != 0;
  scripted::SetGestalt(noErr, aqua ? static_cast<SInt32>(gestaltMenuMgrAquaLayoutMask) : 0);
  const SInt32 clickChoice = static_cast<SInt32>(Read32(data + 1));
  scripted::SetMenuSelectResult(clickChoice);
  if (!SetUp()) Violation("SetUp failed", EventRecord{});

  for (size_t at = 5; at + 13 <= size; at += 13) {
    const uint8_t* r = data + at;
    const bool wait = r[0] % 8 == 0;
    EventRecord e = {};
    const UInt16 kind = static_cast<UInt16>(r[1] << 8 | r[2]);
    e.what = (r[0] & 0x80) ? kind : kKinds[kind % (sizeof kKinds / sizeof kKinds[0])];
    e.message = Read32(r + 3);
    e.where.v = static_cast<SInt16>(r[7] << 8 | r[8]);
    e.where.h = static_cast<SInt16>(r[9] << 8 | r[10]);
    e.modifiers = static_cast<EventModifiers>(r[11] << 8 | r[12]);
    if (wait)
      e = EventRecord{};
    else
      scripted::PushEvent(e);

    const GLfloat scaleBefore = gfScale;
    const bool doneBefore = gDone;
    DoEvent();

    const bool command = (e.modifiers & cmdKey) != 0;
    const unsigned char key = static_cast<unsigned char>(e.message & charCodeMask);
    const bool zoomIn = !wait && IsKey(e) && !command && (key == '=' || key == '+');
    const bool zoomOut = !wait && IsKey(e) && !command && key == '-';
    if (zoomIn || zoomOut) {
      const double step =
          zoomIn ? static_cast<double>(scaleBefore) * 1.1 : static_cast<double>(scaleBefore) / 1.1;
      if (gfScale != static_cast<GLfloat>(step)) Violation("a zoom key zoomed wrongly", e);
    } else if (std::memcmp(&gfScale, &scaleBefore, sizeof gfScale) != 0) {
      Violation("gfScale changed without a zoom key", e);
    }

    const bool quitEvent = !wait && IsQuitEvent(e);
    const bool quitKey = !wait && IsKey(e) && command && !aqua && (key == 'q' || key == 'Q');
    // A click that the toolbox places in the menu bar, where the menu chose Quit.
    WindowPtr window = nullptr;
    const bool quitClick = !wait && e.what == mouseDown && clickChoice == kQuitMenuItem &&
                           FindWindow(e.where, &window) == inMenuBar;
    if (doneBefore && !gDone) Violation("gDone was cleared", e);
    if (!doneBefore && gDone && !(quitEvent || quitKey || quitClick))
      Violation("gDone set by something other than Quit or the quit event", e);
    if (!gDone && (quitEvent || quitKey || quitClick))
      Violation("a quit did not stop the program", e);
  }
  CleanUp();
  return 0;
}
