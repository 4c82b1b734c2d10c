// The shell over the scripted toolbox: menus, dispatch of every event kind,
// the zoom arithmetic, quitting and the order of shutdown.
#include "shell.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "render.h"
#include "scripted_command_line.h"

namespace {

using Strings = std::vector<std::string>;

EventRecord Event(EventKind what, UInt32 message = 0, SInt16 v = 0, SInt16 h = 0,
                  EventModifiers modifiers = 0) {
  EventRecord e = {};
  e.what = what;
  e.message = message;
  e.where.v = v;
  e.where.h = h;
  e.modifiers = modifiers;
  return e;
}

// Calls other than the event wait itself and the timer tick it drives.
Strings CallsAfterWait() {
  Strings out;
  for (const std::string& c : scripted::Calls())
    if (c.rfind("WaitNextEvent", 0) != 0) out.push_back(c);
  return out;
}

class ShellTest : public AppTest {
 protected:
  // The toolbox as InitToolbox leaves it, with the call log cleared.
  void InitOnly() {
    InitToolbox();
    scripted::ClearCalls();
  }
};

TEST_F(ShellTest, TimerHandleIsMadeOnceAndCallsTheRenderer) {
  const EventLoopTimerUPP first = GetTimerUPP();
  const EventLoopTimerUPP second = GetTimerUPP();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, &IdleTimer);
  EXPECT_LE(scripted::CountOf("NewEventLoopTimerUPP"), 1);
}

TEST_F(ShellTest, InitToolboxPutsUpBothMenusAndTheQuitHandler) {
  InitToolbox();
  const Strings expected = {"InitCursor",
                            "NewMenu 128 \x14",
                            "InsertMenu 128 0",
                            "NewMenu 129 File",
                            "InsertMenu 129 0",
                            "Gestalt 1835363957",
                            "AppendMenu 129 Quit/Q",
                            "DrawMenuBar",
                            "NewAEEventHandlerUPP",
                            "AEInstallEventHandler 1634039412 1903520116 0 0"};
  EXPECT_EQ(scripted::Calls(), expected);
}

struct LayoutCase {
  const char* name;
  OSErr err;
  SInt32 response;
  bool quitItem;
};

class MenuLayoutTest : public ShellTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MenuLayoutTest, FileGetsQuitOnlyOutsideTheAquaLayout) {
  const LayoutCase& c = GetParam();
  scripted::SetGestalt(c.err, c.response);
  InitToolbox();
  EXPECT_EQ(scripted::CountOf("AppendMenu"), c.quitItem ? 1 : 0) << c.name;
  // Ctrl-Q reaches a Quit item only where there is one.
  scripted::PushKey('q', cmdKey);
  DoEvent();
  EXPECT_EQ(static_cast<bool>(gDone), c.quitItem) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MenuLayoutTest,
                         ::testing::Values(LayoutCase{"classic", noErr, 1, true},
                                           LayoutCase{"aqua", noErr, 1 | 2, false},
                                           LayoutCase{"query failed", -5551, 0, false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(ShellTest, QuitHandlerThatCannotBeInstalledEndsTheProcessBeforeTheDisplay) {
  scripted::SetAEInstallResult(-1);
  EXPECT_THROW(::SetUp(), scripted::ExitToShellCalled);
  EXPECT_EQ(scripted::CountOf("GetMainDevice"), 0);
  EXPECT_EQ(scripted::CountOf("aglChoosePixelFormat"), 0);
}

struct DispatchCase {
  const char* name;
  EventRecord event;
  Strings calls;  // what follows the wait
  bool done;      // gDone afterwards
  GLfloat scale;  // gfScale afterwards
  UInt32 sleep;   // gSleepTime afterwards
};

class DispatchTest : public ShellTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, OneEventIsHandledAsItsKindSays) {
  const DispatchCase& c = GetParam();
  InitOnly();
  scripted::PushEvent(c.event);
  DoEvent();
  EXPECT_EQ(CallsAfterWait(), c.calls) << c.name;
  EXPECT_EQ(static_cast<bool>(gDone), c.done) << c.name;
  EXPECT_EQ(gfScale, c.scale) << c.name;
  EXPECT_EQ(gSleepTime, c.sleep) << c.name;
}

const GLfloat kIn = static_cast<GLfloat>(1.0 * 1.1);
const GLfloat kOut = static_cast<GLfloat>(1.0 / 1.1);
const UInt32 kQuitWhere = 0x71756974;

INSTANTIATE_TEST_SUITE_P(
    Kinds, DispatchTest,
    ::testing::Values(
        DispatchCase{"click_in_menu_bar_chooses_nothing",
                     Event(mouseDown, 0, 5, 100),
                     {"FindWindow 5 100", "MenuSelect 5 100"},
                     false,
                     1.0f,
                     10},
        DispatchCase{"click_below_menu_bar",
                     Event(mouseDown, 0, 200, 100),
                     {"FindWindow 200 100"},
                     false,
                     1.0f,
                     10},
        DispatchCase{"plus_zooms_in", Event(keyDown, '+'), {}, false, kIn, 10},
        DispatchCase{"equals_zooms_in", Event(keyDown, '=' | (0x2E << 8)), {}, false, kIn, 10},
        DispatchCase{"minus_zooms_out", Event(keyDown, '-'), {}, false, kOut, 10},
        DispatchCase{"held_minus_repeats", Event(autoKey, '-'), {}, false, kOut, 10},
        DispatchCase{"shifted_plus_still_zooms",
                     Event(keyDown, '+', 0, 0, shiftKey | optionKey),
                     {},
                     false,
                     kIn,
                     10},
        DispatchCase{"other_character_ignored", Event(keyDown, 'a'), {}, false, 1.0f, 10},
        DispatchCase{"command_plus_goes_to_menus",
                     Event(keyDown, '+', 0, 0, cmdKey),
                     {"MenuKey 43"},
                     false,
                     1.0f,
                     10},
        DispatchCase{"command_q_quits",
                     Event(keyDown, 'q', 0, 0, cmdKey),
                     {"MenuKey 113", "HiliteMenu 0", "DrawMenuBar"},
                     true,
                     1.0f,
                     10},
        DispatchCase{"command_shift_Q_quits",
                     Event(keyDown, 'Q', 0, 0, cmdKey | shiftKey),
                     {"MenuKey 81", "HiliteMenu 0", "DrawMenuBar"},
                     true,
                     1.0f,
                     10},
        DispatchCase{"suspend", Event(osEvt, 0x01000000), {}, false, 1.0f, 10000},
        DispatchCase{"resume", Event(osEvt, 0x01000001), {}, false, 1.0f, 10},
        DispatchCase{"mouse_moved_message_ignored", Event(osEvt, 0xFA000000), {}, false, 1.0f, 10},
        DispatchCase{"quit_event",
                     Event(kHighLevelEvent, 0x61657674, kQuitWhere >> 16,
                           static_cast<SInt16>(kQuitWhere & 0xFFFF)),
                     {"AEProcessAppleEvent"},
                     true,
                     1.0f,
                     10},
        DispatchCase{"other_apple_event_ignored",
                     Event(kHighLevelEvent, 0x61657674, 0x6F64, 0x6F63),
                     {"AEProcessAppleEvent"},
                     false,
                     1.0f,
                     10},
        DispatchCase{"null_event", Event(nullEvent), {}, false, 1.0f, 10},
        DispatchCase{"mouse_up", Event(mouseUp, 0, 5, 5), {}, false, 1.0f, 10},
        DispatchCase{"key_up", Event(keyUp, '+'), {}, false, 1.0f, 10},
        DispatchCase{"disk_event", Event(diskEvt), {}, false, 1.0f, 10},
        DispatchCase{"kind_14", Event(14, 0x01000000), {}, false, 1.0f, 10},
        DispatchCase{"kind_16", Event(16, '+'), {}, false, 1.0f, 10},
        DispatchCase{"kind_22", Event(22, '+'), {}, false, 1.0f, 10},
        DispatchCase{"kind_24", Event(24, '+'), {}, false, 1.0f, 10},
        DispatchCase{"kind_0x8003", Event(0x8003, '+'), {}, false, 1.0f, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, ClickThatChoosesQuitFromTheMenuBarQuits) {
  InitOnly();
  scripted::SetMenuSelectResult((129 << 16) | 1);
  scripted::PushEvent(Event(mouseDown, 0, 3, 30));
  DoEvent();
  EXPECT_TRUE(gDone);
  EXPECT_EQ(CallsAfterWait(),
            (Strings{"FindWindow 3 30", "MenuSelect 3 30", "HiliteMenu 0", "DrawMenuBar"}));
}

TEST_F(ShellTest, MenuCommandsOtherThanQuitOnlyRedrawTheMenuBar) {
  for (SInt32 choice : {(128 << 16) | 1, (129 << 16) | 2, (130 << 16) | 1, (129 << 16) | 0}) {
    scripted::Reset();
    DoMenu(choice);
    EXPECT_FALSE(gDone) << std::hex << choice;
    EXPECT_EQ(scripted::Calls(), (Strings{"HiliteMenu 0", "DrawMenuBar"})) << std::hex << choice;
  }
}

TEST_F(ShellTest, NoEventMeansNothingIsDone) {
  InitOnly();
  scripted::QuitAfterWaits(-1);
  DoEvent();
  EXPECT_EQ(CallsAfterWait(), Strings{});
  EXPECT_EQ(scripted::Calls(), (Strings{"WaitNextEvent 65535 10"}));
}

TEST_F(ShellTest, EventWaitUsesTheCurrentSleepTime) {
  InitOnly();
  scripted::PushEvent(Event(osEvt, 0x01000000));
  DoEvent();
  DoEvent();
  EXPECT_EQ(scripted::CallsNamed({"WaitNextEvent"}),
            (Strings{"WaitNextEvent 65535 10", "WaitNextEvent 65535 10000"}));
}

TEST_F(ShellTest, UpdateEventRedrawsAndRestoresThePort) {
  InitOnly();
  const GrafPtr before = scripted::CurrentPort();
  scripted::PushEvent(Event(updateEvt, scripted::TestWindowMessage()));
  DoEvent();
  EXPECT_EQ(scripted::CurrentPort(), before);
  EXPECT_NE(scripted::CurrentPort(), GetWindowPort(scripted::TestWindow()));
  EXPECT_EQ(
      scripted::CallsNamed({"GetPort", "SetPort", "BeginUpdate", "EndUpdate"}),
      (Strings{"GetPort", "SetPort 2", "BeginUpdate", "SetPort 2", "EndUpdate", "SetPort 1"}));
}

// ---- The zoom arithmetic --------------------------------------------------------

TEST_F(ShellTest, ZoomStepsRoundToTheExactSinglePrecisionValues) {
  DoKey('+', 0);
  EXPECT_EQ(static_cast<double>(gfScale), 1.10000002384185791015625);
  DoKey('-', 0);
  EXPECT_EQ(gfScale, 1.0f);
  DoKey('-', 0);
  // A division carried out in single precision would give
  // 0.90909087657928466796875.
  EXPECT_EQ(static_cast<double>(gfScale), 0.909090936183929443359375);
}

TEST_F(ShellTest, ZoomingInOverflowsToInfinityAndStaysThere) {
  int presses = 0;
  while (!std::isinf(gfScale) && presses < 2000) {
    DoKey('=', 0);
    ++presses;
  }
  EXPECT_TRUE(std::isinf(gfScale)) << "after " << presses << " presses";
  EXPECT_GT(presses, 800);
  EXPECT_LT(presses, 1000);
  DoKey('-', 0);
  EXPECT_TRUE(std::isinf(gfScale)) << "infinity divided by 1.1 stays infinite";
}

TEST_F(ShellTest, ZoomingOutStopsAtTheSmallestSubnormalItReaches) {
  const GLfloat floor = std::ldexp(5.0f, -149);
  int presses = 0;
  while (gfScale != floor && presses < 3000) {
    DoKey('-', 0);
    ++presses;
  }
  ASSERT_EQ(gfScale, floor) << "after " << presses << " presses";
  EXPECT_GT(presses, 900);
  EXPECT_LT(presses, 1100);
  for (int i = 0; i < 50; ++i) DoKey('-', 0);
  EXPECT_EQ(gfScale, floor) << "never reaches 0";
  DoKey('+', 0);
  EXPECT_GT(gfScale, floor);
}

// ---- Whole runs ---------------------------------------------------------------------

// The shutdown's calls: from the timer's removal on.
Strings ShutdownCalls(const Strings& names) {
  Strings calls = scripted::CallsNamed(names);
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind("RemoveEventLoopTimer", 0) == 0)
      return Strings(calls.begin() + i, calls.end());
  return {};
}

const Strings kShutdownCalls = {"RemoveEventLoopTimer", "aglSetDrawable", "aglSetCurrentContext",
                                "aglDestroyContext",    "GetMenuHandle",  "DeleteMenu",
                                "DisposeMenu"};

struct QuitCase {
  const char* name;
  EventRecord event;
};

class QuitTest : public ShellTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, QuittingEndsTheLoopCleansUpOnceAndReturnsZero) {
  scripted::PushKey('+', 0);
  scripted::PushEvent(GetParam().event);
  scripted::PushKey('+', 0);  // never reached: the loop ends first
  EXPECT_EQ(RunShell(), 0);
  EXPECT_EQ(gfScale, kIn);
  EXPECT_EQ(scripted::CountOf("WaitNextEvent"), 2);
  EXPECT_EQ(scripted::CountOf("RemoveEventLoopTimer"), 1);
  EXPECT_EQ(
      ShutdownCalls(kShutdownCalls),
      (Strings{"RemoveEventLoopTimer timer", "aglSetDrawable none", "aglSetCurrentContext none",
               "aglDestroyContext", "GetMenuHandle 129", "DeleteMenu 129", "DisposeMenu 129",
               "GetMenuHandle 128", "DeleteMenu 128", "DisposeMenu 128"}));
  EXPECT_EQ(gTimer, nullptr);
  EXPECT_EQ(gaglContext, nullptr);
  EXPECT_EQ(scripted::TimerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(QuitCase{"ctrl_q", Event(keyDown, 'q', 0, 0, cmdKey)},
                      QuitCase{"quit_event", Event(kHighLevelEvent, 0x61657674, kQuitWhere >> 16,
                                                   static_cast<SInt16>(kQuitWhere & 0xFFFF))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, FramesAreDrawnByTheTimerWhileTheLoopWaits) {
  scripted::QuitAfterWaits(3);
  EXPECT_EQ(RunShell(), 0);
  // Three waits with nothing queued, three timer ticks, each a frame.
  EXPECT_EQ(scripted::CountOf("aglSwapBuffers"), 3);
}

TEST_F(ShellTest, AfterAQuitTheSelfCheckStatusIsAskedForOnceTheDisplayIsGone) {
  for (GLint status : {0, 2}) {
    SetUp();
    scripted::SetSelfCheckStatus(status);
    scripted::QuitAfterWaits(2);
    EXPECT_EQ(RunShell(), status) << "self-check status " << status;
    // The layer settles a check not yet run when the context goes.
    EXPECT_EQ(scripted::CallsNamed({"aglDestroyContext", "aglSelfCheckStatus"}),
              (Strings{"aglDestroyContext", "aglSelfCheckStatus"}));
  }
}

TEST_F(ShellTest, FailedSetUpHandlesNoEventCleansUpAndReturnsOne) {
  scripted::FailAgl("aglChoosePixelFormat", AGL_BAD_PIXELFMT);
  scripted::SetSelfCheckStatus(2);
  scripted::PushKey('+', 0);
  scripted::PushEvent(Event(keyDown, 'q', 0, 0, cmdKey));
  EXPECT_EQ(RunShell(), 1);
  EXPECT_EQ(scripted::CountOf("WaitNextEvent"), 0);
  EXPECT_EQ(gfScale, 1.0f);
  EXPECT_EQ(scripted::CallsNamed(kShutdownCalls),
            (Strings{"RemoveEventLoopTimer none", "GetMenuHandle 129", "DeleteMenu 129",
                     "DisposeMenu 129", "GetMenuHandle 128", "DeleteMenu 128", "DisposeMenu 128"}));
}

// --mode sets the requested size once, before the display set-up, which
// switches to it and names it in the mode line; without it, 640x480.
TEST_F(ShellTest, SetUpAsksForTheCommandLinesModeOrElse640x480) {
  struct Case {
    bool given;
    SInt16 width, height;
    std::string call, modeLine;
  };
  const Case cases[] = {{false, 0, 0, "aglSetFullScreen 640 480 0 0", "Stereo: 640 x 480"},
                        {true, 800, 600, "aglSetFullScreen 800 600 0 0", "Stereo: 800 x 600"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    AppTest::SetUp();
    scripted::SetCommandLineMode(c.given, c.width, c.height);
    ASSERT_TRUE(::SetUp());
    EXPECT_EQ(scripted::CallsNamed({"aglSetFullScreen"}), (Strings{c.call}));
    EXPECT_EQ(std::string(gcstrMode).rfind(c.modeLine, 0), 0u) << gcstrMode;
  }
}

}  // namespace
