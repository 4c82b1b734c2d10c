// The program's run and event loop: the toolbox is prepared, the stereo
// display set up, and events are taken one at a time and dispatched until a
// quit. Frames are drawn by the render timer, which fires inside the event
// wait; the shell itself does not pace them. main, in main.cpp, is the run
// and nothing else, so that tests and benchmarks link the shell without it.
#include "shell.h"

#include "app_state.h"
#include "command_line_mode.h"
#include "display.h"
#include "picture/picture_render.h"
#include "render.h"

namespace {

// Zooming multiplies and divides in double precision by this factor.
const double kZoomStep = 1.1;
const UInt32 kForegroundSleep = 10;
const UInt32 kBackgroundSleep = 10000;

SInt16 HiWord(SInt32 value) { return static_cast<SInt16>(static_cast<UInt32>(value) >> 16); }
SInt16 LoWord(SInt32 value) { return static_cast<SInt16>(static_cast<UInt32>(value) & 0xFFFF); }

OSErr QuitAppleEventHandler(const AppleEvent*, AppleEvent*, SRefCon) {
  gDone = true;
  return noErr;
}

}  // namespace

void InitToolbox(void) {
  InitCursor();

  static const unsigned char kAppleTitle[] = "\x01\x14";
  static const unsigned char kFileTitle[] =
      "\x04"
      "File";
  static const unsigned char kQuitItem[] = "\x06Quit/Q";
  InsertMenu(NewMenu(128, kAppleTitle), 0);
  MenuRef fileMenu = NewMenu(129, kFileTitle);
  InsertMenu(fileMenu, 0);

  SInt32 response = 0;
  const OSErr err = Gestalt(gestaltMenuMgrAttr, &response);
  // Where the layout is the Aqua one the system has its own Quit, which
  // arrives as the quit event.
  if (err == noErr && (response & gestaltMenuMgrAquaLayoutMask) == 0)
    AppendMenu(fileMenu, kQuitItem);
  DrawMenuBar();

  if (AEInstallEventHandler(kCoreEventClass, kAEQuitApplication,
                            NewAEEventHandlerUPP(QuitAppleEventHandler), 0, false) != noErr)
    ExitToShell();
}

Boolean SetUp(void) {
  InitToolbox();
  // The one change of the requested mode: the command line's --mode, read
  // before the display set-up, which reads the size as always.
  GetCommandLineMode(&gContextWidth, &gContextHeight);
  gaglContext = nullptr;
  SetupGL();
  return gaglContext != nullptr;
}

Boolean WaitNextEventWrapper(EventMask eventMask, EventRecord* theEvent, UInt32 sleep,
                             RgnHandle mouseRgn) {
  return WaitNextEvent(eventMask, theEvent, sleep, mouseRgn);
}

void UpdateWrapper(EventRecord* theEvent) {
  WindowPtr whichWindow = GetWindowFromEventMessage(theEvent->message);
  GrafPtr pGrafSave;
  GetPort(&pGrafSave);
  SetPort(GetWindowPort(whichWindow));
  BeginUpdate(whichWindow);
  DoUpdate();
  SetPort(GetWindowPort(whichWindow));
  EndUpdate(whichWindow);
  SetPort(pGrafSave);
}

void DoMenu(SInt32 menuResult) {
  const SInt16 theMenu = HiWord(menuResult);
  const SInt16 theItem = LoWord(menuResult);
  if (theMenu == 129 && theItem == 1) gDone = true;
  HiliteMenu(0);
  DrawMenuBar();
}

void DoKey(SInt8 theKey, SInt8 /*theCode*/) {
  // Widened to double and rounded back to single precision when stored:
  // "+" then "-" gives exactly 1.0 again.
  if (theKey == '=' || theKey == '+') {
    gfScale = static_cast<GLfloat>(static_cast<double>(gfScale) * kZoomStep);
  } else if (theKey == '-') {
    gfScale = static_cast<GLfloat>(static_cast<double>(gfScale) / kZoomStep);
  }
}

void DoEvent(void) {
  EventRecord theEvent;
  if (!WaitNextEventWrapper(everyEvent, &theEvent, gSleepTime, nullptr)) return;

  switch (theEvent.what) {
    case mouseDown: {
      WindowPtr whichWindow;
      const SInt16 whatPart = FindWindow(theEvent.where, &whichWindow);
      if (whatPart == inMenuBar) {
        const SInt32 menuResult = MenuSelect(theEvent.where);
        if (HiWord(menuResult) != 0) DoMenu(menuResult);
      }
      break;
    }
    case keyDown:
    case autoKey: {
      const SInt8 theKey = static_cast<SInt8>(theEvent.message & charCodeMask);
      const SInt8 theCode = static_cast<SInt8>((theEvent.message & keyCodeMask) >> 8);
      if (theEvent.modifiers & cmdKey) {
        const SInt32 menuResult = MenuKey(theKey);
        if (HiWord(menuResult) != 0) DoMenu(menuResult);
      } else if (!DoLiveKey(theKey)) {
        DoKey(theKey, theCode);
      }
      break;
    }
    case updateEvt: {
      UpdateWrapper(&theEvent);
      break;
    }
    case osEvt: {
      // Only bit 24 is tested: the suspend/resume kind.
      if (theEvent.message & 0x01000000) {
        gSleepTime = (theEvent.message & resumeFlag) ? kForegroundSleep : kBackgroundSleep;
      }
      break;
    }
    case kHighLevelEvent: {
      AEProcessAppleEvent(&theEvent);
      break;
    }
    default:
      break;
  }
}

void CleanUp(void) {
  RemoveEventLoopTimer(gTimer);
  gTimer = nullptr;
  CleanUpGL();
  const MenuID ids[2] = {129, 128};
  for (MenuID id : ids) {
    MenuRef hMenu = GetMenuHandle(id);
    DeleteMenu(id);
    DisposeMenu(hMenu);
  }
}

int RunShell(void) {
  const Boolean ready = SetUp();
  if (ready) {
    while (!gDone) DoEvent();
  }
  CleanUp();
  return ready ? aglSelfCheckStatus() : 1;
}
