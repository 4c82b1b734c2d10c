// The application toolbox: event queue, menus, quit event, event-loop
// timers, ports and devices, font numbers, clock and the message sink.
//
// These are the program's own declarations of the operations it needs,
// with the classic names, types and values. The real implementation runs
// over SDL2 on the main thread; unit tests link a scripted one instead.
// Nothing here exposes SDL.
#ifndef STEREOTEST_PLATFORM_TOOLBOX_H
#define STEREOTEST_PLATFORM_TOOLBOX_H

#include <stdint.h>

// C linkage, as the classic toolbox had: a test can stand in for a single
// operation by the linker's --wrap under its plain name.
#ifdef __cplusplus
extern "C" {
#endif

// ---- Basic types --------------------------------------------------------

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef unsigned char Boolean;
typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 OSType;
typedef UInt32 FourCharCode;
typedef SInt16 CharParameter;
typedef UInt8 Style;
typedef unsigned char Str255[256];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStr255Param;

enum { noErr = 0 };

struct Point {
  SInt16 v;
  SInt16 h;
};

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};

// Time since system start-up, in nanoseconds.
typedef UInt64 AbsoluteTime;
// Positive values count milliseconds, negative values microseconds.
typedef SInt32 Duration;

// ---- Events -------------------------------------------------------------

typedef UInt16 EventKind;
typedef UInt16 EventMask;
typedef UInt16 EventModifiers;

enum {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  diskEvt = 7,
  activateEvt = 8,
  osEvt = 15,
  kHighLevelEvent = 23
};

enum { everyEvent = 0xFFFF };

enum {
  charCodeMask = 0x000000FF,
  keyCodeMask = 0x0000FF00,
  osEvtMessageMask = (int32_t)0xFF000000
};

// osEvt messages: the kind in the high byte, resumeFlag in bit 0.
enum { suspendResumeMessage = 0x01, mouseMovedMessage = 0xFA, resumeFlag = 1 };

// Modifier bits. Ctrl and Super both count as the command key.
enum {
  activeFlag = 0x0001,
  btnState = 0x0080,
  cmdKey = 0x0100,
  shiftKey = 0x0200,
  alphaLock = 0x0400,
  optionKey = 0x0800
};

struct EventRecord {
  EventKind what;
  UInt32 message;
  UInt32 when;
  Point where;
  EventModifiers modifiers;
};

typedef struct OpaqueRgnHandle* RgnHandle;

// ---- Windows, ports and devices ----------------------------------------

typedef struct OpaqueGrafPort* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef struct OpaqueWindowPtr* WindowPtr;
typedef WindowPtr WindowRef;

struct PixMap {
  SInt16 pixelSize;  // bits per pixel of the current mode
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

struct GDevice {
  PixMapHandle gdPMap;
  Rect gdRect;
};
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

// Part codes of FindWindow.
enum { inDesk = 0, inMenuBar = 1, inContent = 3 };

void InitCursor(void);
SInt16 FindWindow(Point thePoint, WindowPtr* theWindow);

// The window that an update event's message names; NULL when none.
WindowPtr GetWindowFromEventMessage(UInt32 message);

void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
CGrafPtr GetWindowPort(WindowRef window);
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
GDHandle GetMainDevice(void);

// ---- Menus --------------------------------------------------------------

typedef SInt16 MenuID;
typedef struct OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle);
void InsertMenu(MenuRef theMenu, MenuID beforeID);
void AppendMenu(MenuRef menu, ConstStr255Param data);
void DrawMenuBar(void);
void HiliteMenu(MenuID menuID);
MenuRef GetMenuHandle(MenuID menuID);
void DeleteMenu(MenuID menuID);
void DisposeMenu(MenuRef theMenu);
// Menu choices: menu ID in the high word (0 for none), item in the low word.
SInt32 MenuSelect(Point startPt);
SInt32 MenuKey(CharParameter ch);

// ---- Gestalt ------------------------------------------------------------

enum {
  gestaltMenuMgrAttr = 0x6D656E75,  // 'menu'
  gestaltMenuMgrPresentMask = 1,
  gestaltMenuMgrAquaLayoutMask = 2,
  gestaltUndefSelectorErr = -5551
};

OSErr Gestalt(OSType selector, SInt32* response);

// ---- Apple events -------------------------------------------------------

typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef FourCharCode DescType;
typedef SInt32 SRefCon;

struct AEDesc {
  DescType descriptorType;
  void* dataHandle;
};
typedef AEDesc AppleEvent;

enum {
  kCoreEventClass = 0x61657674,     // 'aevt'
  kAEQuitApplication = 0x71756974,  // 'quit'
  typeAppleEvent = 0x61657674,      // 'aevt'
  errAEEventNotHandled = -1708
};

typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                       SRefCon handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;

AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine);
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean isSysHandler);
// A kHighLevelEvent carries the event class in message and the event ID in
// where (v the high half, h the low half).
OSErr AEProcessAppleEvent(const EventRecord* theEventRecord);

// ---- The event wait and timers -------------------------------------------

// Waits at most sleep ticks (1/60 s) for an event of the mask; runs the
// event-loop timers while it waits. False when none came.
Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);

typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef double EventTimerInterval;  // seconds
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

EventLoopRef GetCurrentEventLoop(void);
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine);
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer);
// Given NULL, does nothing.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);

// ---- Fonts, clock, process, messages ----------------------------------------

// The family number of a font family, or of the best monospaced family
// where the system has none of that name; 0 when no font can be found.
void GetFNum(ConstStr255Param name, SInt16* familyID);

AbsoluteTime UpTime(void);
Duration AbsoluteDeltaToDuration(AbsoluteTime leftAbsoluteTime, AbsoluteTime rightAbsoluteTime);

// Ends the process at once, with status 1.
[[noreturn]] void ExitToShell(void);

// One line on standard error behind the program's name; a message equal to
// the one before is counted rather than printed again.
void DebugStr(ConstStr255Param debuggerMsg);

#ifdef __cplusplus
}
#endif

#endif
