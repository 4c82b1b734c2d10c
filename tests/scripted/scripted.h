// Scripting calls of the scripted platform layer, which unit tests link in
// place of the real one: events and results go in, calls and messages are
// recorded. Only tests include this header.
#ifndef STEREOTEST_TESTS_SCRIPTED_H
#define STEREOTEST_TESTS_SCRIPTED_H

#include <string>
#include <vector>

#include "agl.h"
#include "toolbox.h"

namespace scripted {

// Thrown by ExitToShell, which the real layer never returns from.
struct ExitToShellCalled {};

// Back to a fresh process: no menus, no handlers, no timers, no events,
// Gestalt reporting the non-Aqua layout, every AGL step succeeding.
void Reset();

// Every call into the layer, in order: its name, then its arguments
// separated by single spaces (strings as their characters).
const std::vector<std::string>& Calls();
// Forgets the calls recorded so far; everything else stays.
void ClearCalls();
// The calls whose name is one of names, in order.
std::vector<std::string> CallsNamed(const std::vector<std::string>& names);
// How many calls had this name.
int CountOf(const std::string& name);
// Adds a call of a test's own stand-in (for a GL function, say) to the log,
// in order with the layer's calls.
void RecordCall(const std::string& call);

// The texts handed to DebugStr, in order.
const std::vector<std::string>& Messages();

// Events that WaitNextEvent hands out, first in first out. When the queue is
// empty WaitNextEvent fires each installed timer once, then returns false;
// a test that pushes nothing therefore drives one timer tick per wait.
void PushEvent(const EventRecord& event);
void PushKey(unsigned char character, EventModifiers modifiers, bool repeat = false,
             UInt8 keyCode = 0);
void PushQuitEvent();
// After this many further waits, WaitNextEvent hands out a quit event
// (a guard that keeps a faulty shell from waiting for ever).
void QuitAfterWaits(int waits);

// Results of the toolbox.
void SetGestalt(OSErr err, SInt32 response);
void SetAEInstallResult(OSErr err);
void SetUpTime(AbsoluteTime now);
void SetMainDevicePixelSize(SInt16 bits);
void SetMenuSelectResult(SInt32 result);
GrafPtr CurrentPort();
// The port of the screen, current at start.
GrafPtr ScreenPort();
// A window that update events can name, and its port.
WindowPtr TestWindow();
UInt32 TestWindowMessage();

// Results of the context layer.
void SetAglAvailable(bool available);
// What aglSelfCheckStatus answers; 0 at first.
void SetSelfCheckStatus(GLint status);
// Makes the named AGL operation (aglUseFont among them) fail, returning none
// or false, and leave code pending for aglGetError as the real layer does;
// aglErrorString gives "scripted: " followed by the operation's name.
void FailAgl(const std::string& operation, GLenum code);

// Installed timers, and firing them by hand.
int TimerCount();
void FireTimers();

}  // namespace scripted

#endif
