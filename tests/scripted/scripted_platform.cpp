// The scripted platform layer, for unit tests that run without a display:
// every toolbox and context operation of the program is recorded, and those
// that need SDL or X answer from a script. The Menu Manager, Gestalt, Apple
// events, the quit event and durations are the layer's real core
// (platform/core), reached through the linker's --wrap so that their calls
// are recorded too; a script may still set what Gestalt answers, what a
// click in the menu bar chooses and that installing a handler fails. GL
// itself is not scripted; with no context current, GL calls do nothing.
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agl.h"
#include "core/apple_events.h"
#include "core/menus.h"
#include "scripted.h"
#include "toolbox.h"

struct OpaqueGrafPort {
  int id;
};
struct OpaqueWindowPtr {
  OpaqueGrafPort port;
};
struct OpaqueEventLoopTimerRef {
  EventLoopTimerUPP proc;
  void* data;
};
struct OpaqueAGLPixelFormat {
  int id;
};
struct OpaqueAGLContext {
  int id;
};

namespace {

struct State {
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  std::deque<EventRecord> events;
  int quitAfterWaits = -1;
  bool gestaltScripted = false;  // else the core's Gestalt answers
  OSErr gestaltErr = noErr;
  SInt32 gestaltResponse = 0;
  OSErr aeInstallResult = noErr;
  AbsoluteTime now = 0;
  SInt32 menuSelectResult = 0;
  std::vector<OpaqueEventLoopTimerRef*> timers;
  bool aglAvailable = true;
  GLint selfCheckStatus = 0;
  std::map<std::string, GLenum> aglFailures;
  GLenum aglPending = AGL_NO_ERROR;
  std::string aglText;
  AGLContext current = nullptr;
};

State* s = new State;
OpaqueGrafPort sScreenPort = {1};
OpaqueWindowPtr sWindow = {{2}};
GrafPtr sCurrentPort = &sScreenPort;
PixMap sPixMap = {32};
PixMapPtr sPixMapPtr = &sPixMap;
GDevice sDevice = {&sPixMapPtr, {0, 0, 480, 640}};
GDPtr sDevicePtr = &sDevice;
OpaqueAGLPixelFormat sPixelFormat = {1};
OpaqueAGLContext sContext = {1};

std::string PStr(ConstStr255Param p) {
  return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string("(null)");
}

template <typename... Args>
void Record(const char* name, const Args&... args) {
  std::ostringstream out;
  out << name;
  ((out << ' ' << args), ...);
  s->calls.push_back(out.str());
}

// A failure scripted for the operation: raises its error and says so.
bool AglFails(const char* operation) {
  auto it = s->aglFailures.find(operation);
  if (it == s->aglFailures.end()) return false;
  s->aglPending = it->second;
  s->aglText = std::string("scripted: ") + operation;
  return true;
}

EventRecord QuitEvent() { return CoreQuitEvent(0, 0); }

}  // namespace

namespace scripted {

void Reset() {
  CoreResetMenus();
  CoreResetAppleEvents();
  for (OpaqueEventLoopTimerRef* t : s->timers) delete t;
  delete s;
  s = new State;
  sCurrentPort = &sScreenPort;
  sPixMap.pixelSize = 32;
}

const std::vector<std::string>& Calls() { return s->calls; }

void ClearCalls() { s->calls.clear(); }

std::vector<std::string> CallsNamed(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& call : s->calls) {
    const std::string name = call.substr(0, call.find(' '));
    for (const std::string& n : names)
      if (name == n) out.push_back(call);
  }
  return out;
}

int CountOf(const std::string& name) { return static_cast<int>(CallsNamed({name}).size()); }

void RecordCall(const std::string& call) { s->calls.push_back(call); }

const std::vector<std::string>& Messages() { return s->messages; }

void PushEvent(const EventRecord& event) { s->events.push_back(event); }

void PushKey(unsigned char character, EventModifiers modifiers, bool repeat, UInt8 keyCode) {
  EventRecord e = {};
  e.what = repeat ? autoKey : keyDown;
  e.message = static_cast<UInt32>(character) | (static_cast<UInt32>(keyCode) << 8);
  e.modifiers = modifiers;
  s->events.push_back(e);
}

void PushQuitEvent() { s->events.push_back(QuitEvent()); }

void QuitAfterWaits(int waits) { s->quitAfterWaits = waits; }

void SetGestalt(OSErr err, SInt32 response) {
  s->gestaltScripted = true;
  s->gestaltErr = err;
  s->gestaltResponse = response;
}

void SetAEInstallResult(OSErr err) { s->aeInstallResult = err; }
void SetUpTime(AbsoluteTime now) { s->now = now; }
void SetMainDevicePixelSize(SInt16 bits) { sPixMap.pixelSize = bits; }
void SetMenuSelectResult(SInt32 result) { s->menuSelectResult = result; }
GrafPtr CurrentPort() { return sCurrentPort; }
GrafPtr ScreenPort() { return &sScreenPort; }
WindowPtr TestWindow() { return &sWindow; }
UInt32 TestWindowMessage() { return 0x57494E31; }

void SetAglAvailable(bool available) { s->aglAvailable = available; }
void SetSelfCheckStatus(GLint status) { s->selfCheckStatus = status; }
void FailAgl(const std::string& operation, GLenum code) { s->aglFailures[operation] = code; }

int TimerCount() { return static_cast<int>(s->timers.size()); }

void FireTimers() {
  // A callback may remove its own timer: walk a copy.
  const std::vector<OpaqueEventLoopTimerRef*> timers = s->timers;
  for (OpaqueEventLoopTimerRef* t : timers) t->proc(t, t->data);
}

}  // namespace scripted

// ---- Toolbox ---------------------------------------------------------------

void InitCursor(void) { Record("InitCursor"); }

SInt16 FindWindow(Point thePoint, WindowPtr* theWindow) {
  Record("FindWindow", thePoint.v, thePoint.h);
  if (theWindow) *theWindow = nullptr;
  return thePoint.v < 20 ? inMenuBar : inDesk;
}

WindowPtr GetWindowFromEventMessage(UInt32 message) {
  Record("GetWindowFromEventMessage", message);
  return message == scripted::TestWindowMessage() ? &sWindow : nullptr;
}

void GetPort(GrafPtr* port) {
  Record("GetPort");
  *port = sCurrentPort;
}

void SetPort(GrafPtr port) {
  Record("SetPort", port ? port->id : 0);
  sCurrentPort = port;
}

CGrafPtr GetWindowPort(WindowRef window) {
  Record("GetWindowPort");
  return window ? &window->port : nullptr;
}

void BeginUpdate(WindowRef) { Record("BeginUpdate"); }
void EndUpdate(WindowRef) { Record("EndUpdate"); }

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  Record("SetRect", left, top, right, bottom);
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

GDHandle GetMainDevice(void) {
  Record("GetMainDevice");
  return &sDevicePtr;
}

// ---- The core, recorded ------------------------------------------------------

extern "C" {

MenuRef __real_NewMenu(MenuID menuID, ConstStr255Param menuTitle);
void __real_InsertMenu(MenuRef theMenu, MenuID beforeID);
void __real_AppendMenu(MenuRef menu, ConstStr255Param data);
void __real_DrawMenuBar(void);
void __real_HiliteMenu(MenuID menuID);
MenuRef __real_GetMenuHandle(MenuID menuID);
void __real_DeleteMenu(MenuID menuID);
void __real_DisposeMenu(MenuRef theMenu);
SInt32 __real_MenuKey(CharParameter ch);
OSErr __real_Gestalt(OSType selector, SInt32* response);
AEEventHandlerUPP __real_NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine);
OSErr __real_AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                   AEEventHandlerUPP handler, SRefCon handlerRefcon,
                                   Boolean isSysHandler);
OSErr __real_AEProcessAppleEvent(const EventRecord* theEventRecord);

MenuRef __wrap_NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
  Record("NewMenu", menuID, PStr(menuTitle));
  return __real_NewMenu(menuID, menuTitle);
}

void __wrap_InsertMenu(MenuRef theMenu, MenuID beforeID) {
  Record("InsertMenu", CoreMenuID(theMenu), beforeID);
  __real_InsertMenu(theMenu, beforeID);
}

void __wrap_AppendMenu(MenuRef menu, ConstStr255Param data) {
  Record("AppendMenu", CoreMenuID(menu), PStr(data));
  __real_AppendMenu(menu, data);
}

void __wrap_DrawMenuBar(void) {
  Record("DrawMenuBar");
  __real_DrawMenuBar();
}

void __wrap_HiliteMenu(MenuID menuID) {
  Record("HiliteMenu", menuID);
  __real_HiliteMenu(menuID);
}

MenuRef __wrap_GetMenuHandle(MenuID menuID) {
  Record("GetMenuHandle", menuID);
  return __real_GetMenuHandle(menuID);
}

void __wrap_DeleteMenu(MenuID menuID) {
  Record("DeleteMenu", menuID);
  __real_DeleteMenu(menuID);
}

void __wrap_DisposeMenu(MenuRef theMenu) {
  Record("DisposeMenu", CoreMenuID(theMenu));
  __real_DisposeMenu(theMenu);
}

// The real menu bar is never shown, so nothing could be clicked in it: the
// script says what a click chooses.
SInt32 __wrap_MenuSelect(Point startPt) {
  Record("MenuSelect", startPt.v, startPt.h);
  return s->menuSelectResult;
}

SInt32 __wrap_MenuKey(CharParameter ch) {
  Record("MenuKey", ch);
  return __real_MenuKey(ch);
}

OSErr __wrap_Gestalt(OSType selector, SInt32* response) {
  Record("Gestalt", selector);
  if (!s->gestaltScripted) return __real_Gestalt(selector, response);
  if (selector != static_cast<OSType>(gestaltMenuMgrAttr)) return gestaltUndefSelectorErr;
  if (s->gestaltErr == noErr) *response = s->gestaltResponse;
  return s->gestaltErr;
}

AEEventHandlerUPP __wrap_NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine) {
  Record("NewAEEventHandlerUPP");
  return __real_NewAEEventHandlerUPP(userRoutine);
}

OSErr __wrap_AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                   AEEventHandlerUPP handler, SRefCon handlerRefcon,
                                   Boolean isSysHandler) {
  Record("AEInstallEventHandler", theAEEventClass, theAEEventID, handlerRefcon,
         static_cast<int>(isSysHandler));
  if (s->aeInstallResult != noErr) return s->aeInstallResult;
  return __real_AEInstallEventHandler(theAEEventClass, theAEEventID, handler, handlerRefcon,
                                      isSysHandler);
}

OSErr __wrap_AEProcessAppleEvent(const EventRecord* theEventRecord) {
  Record("AEProcessAppleEvent");
  return __real_AEProcessAppleEvent(theEventRecord);
}

}  // extern "C"

// ---- The event wait and timers ------------------------------------------------

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle) {
  Record("WaitNextEvent", eventMask, sleep);
  if (s->quitAfterWaits >= 0 && s->quitAfterWaits-- == 0) {
    *theEvent = QuitEvent();
    return true;
  }
  if (!s->events.empty()) {
    *theEvent = s->events.front();
    s->events.pop_front();
    return true;
  }
  scripted::FireTimers();
  *theEvent = EventRecord{};
  return false;
}

EventLoopRef GetCurrentEventLoop(void) {
  Record("GetCurrentEventLoop");
  static int loop;
  return reinterpret_cast<EventLoopRef>(&loop);
}

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine) {
  Record("NewEventLoopTimerUPP");
  return userRoutine;
}

OSStatus InstallEventLoopTimer(EventLoopRef, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer) {
  Record("InstallEventLoopTimer", inFireDelay, inInterval);
  auto* timer = new OpaqueEventLoopTimerRef{inTimerProc, inTimerData};
  s->timers.push_back(timer);
  *outTimer = timer;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  Record("RemoveEventLoopTimer", inTimer ? "timer" : "none");
  for (size_t i = 0; i < s->timers.size(); ++i)
    if (s->timers[i] == inTimer) {
      delete inTimer;
      s->timers.erase(s->timers.begin() + static_cast<long>(i));
      break;
    }
  return noErr;
}

void GetFNum(ConstStr255Param name, SInt16* familyID) {
  Record("GetFNum", PStr(name));
  *familyID = 7;
}

AbsoluteTime UpTime(void) { return s->now; }

void ExitToShell(void) {
  Record("ExitToShell");
  throw scripted::ExitToShellCalled{};
}

void DebugStr(ConstStr255Param debuggerMsg) {
  Record("DebugStr", PStr(debuggerMsg));
  s->messages.push_back(PStr(debuggerMsg));
}

// ---- Context layer -------------------------------------------------------------

GLboolean aglIsAvailable(void) {
  Record("aglIsAvailable");
  return s->aglAvailable ? GL_TRUE : GL_FALSE;
}

AGLPixelFormat aglChoosePixelFormat(const AGLDevice* gdevs, GLint ndev, const GLint* attribs) {
  std::ostringstream list;
  for (const GLint* a = attribs; a && *a != AGL_NONE; ++a) list << (a == attribs ? "" : ",") << *a;
  Record("aglChoosePixelFormat", ndev, gdevs && gdevs[0] == &sDevicePtr ? "main" : "other",
         list.str());
  return AglFails("aglChoosePixelFormat") ? nullptr : &sPixelFormat;
}

void aglDestroyPixelFormat(AGLPixelFormat) { Record("aglDestroyPixelFormat"); }

AGLContext aglCreateContext(AGLPixelFormat, AGLContext share) {
  Record("aglCreateContext", share ? "share" : "none");
  return AglFails("aglCreateContext") ? nullptr : &sContext;
}

GLboolean aglDestroyContext(AGLContext) {
  Record("aglDestroyContext");
  return GL_TRUE;
}

GLboolean aglSetFullScreen(AGLContext, GLsizei width, GLsizei height, GLsizei freq, GLint device) {
  Record("aglSetFullScreen", width, height, freq, device);
  return AglFails("aglSetFullScreen") ? GL_FALSE : GL_TRUE;
}

GLboolean aglSetDrawable(AGLContext, AGLDrawable draw) {
  Record("aglSetDrawable", draw ? "drawable" : "none");
  return GL_TRUE;
}

GLboolean aglSetCurrentContext(AGLContext ctx) {
  Record("aglSetCurrentContext", ctx ? "context" : "none");
  if (AglFails("aglSetCurrentContext")) return GL_FALSE;
  s->current = ctx;
  return GL_TRUE;
}

AGLContext aglGetCurrentContext(void) { return s->current; }

GLboolean aglUpdateContext(AGLContext) {
  Record("aglUpdateContext");
  return AglFails("aglUpdateContext") ? GL_FALSE : GL_TRUE;
}

void aglSwapBuffers(AGLContext) { Record("aglSwapBuffers"); }

GLint aglSelfCheckStatus(void) {
  Record("aglSelfCheckStatus");
  return s->selfCheckStatus;
}

GLboolean aglUseFont(AGLContext, GLint fontID, Style face, GLint size, GLint first, GLint count,
                     GLint base) {
  Record("aglUseFont", fontID, static_cast<int>(face), size, first, count, base);
  return AglFails("aglUseFont") ? GL_FALSE : GL_TRUE;
}

GLenum aglGetError(void) {
  Record("aglGetError");
  const GLenum code = s->aglPending;
  s->aglPending = AGL_NO_ERROR;
  return code;
}

const GLubyte* aglErrorString(GLenum) {
  return reinterpret_cast<const GLubyte*>(s->aglText.c_str());
}
