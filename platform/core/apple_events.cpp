// Apple events: the installed handlers, the event records that carry an
// Apple event, and the quit event, the only one that arrives (a close
// request, Esc or a quit signal).
#include "core/apple_events.h"

#include <vector>

#include "core/platform_hooks.h"

namespace {

constexpr OSErr kParamErr = -50;
constexpr DescType kTypeNull = 0x6E756C6C;  // 'null', the reply of an event that wants none

struct AEHandler {
  AEEventClass eventClass;
  AEEventID eventID;
  AEEventHandlerUPP handler;
  SRefCon refcon;
  bool system;
};

struct AppleEventState {
  std::vector<AEHandler> handlers;
};

AppleEventState& Handlers() {
  static AppleEventState state;
  return state;
}

// A kHighLevelEvent carries the event ID in where.
AEEventID EventIDOf(const EventRecord& record) {
  return (static_cast<UInt32>(static_cast<UInt16>(record.where.v)) << 16) |
         static_cast<UInt16>(record.where.h);
}

}  // namespace

EventRecord CoreQuitEvent(UInt32 when, EventModifiers modifiers) {
  EventRecord record = {};
  record.what = kHighLevelEvent;
  record.message = kCoreEventClass;
  record.where.v = static_cast<SInt16>(static_cast<UInt16>(kAEQuitApplication >> 16));
  record.where.h = static_cast<SInt16>(static_cast<UInt16>(kAEQuitApplication & 0xFFFF));
  record.when = when;
  record.modifiers = modifiers;
  return record;
}

bool CoreIsQuitEvent(const EventRecord& record) {
  return record.what == kHighLevelEvent && record.message == kCoreEventClass &&
         EventIDOf(record) == kAEQuitApplication;
}

void CoreResetAppleEvents(void) { Handlers() = AppleEventState(); }

AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine) { return userRoutine; }

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon,
                            Boolean isSysHandler) {
  if (handler == nullptr) return kParamErr;
  const bool system = isSysHandler != 0;
  for (AEHandler& entry : Handlers().handlers) {
    if (entry.eventClass == theAEEventClass && entry.eventID == theAEEventID &&
        entry.system == system) {
      entry.handler = handler;
      entry.refcon = handlerRefcon;
      return noErr;
    }
  }
  Handlers().handlers.push_back({theAEEventClass, theAEEventID, handler, handlerRefcon, system});
  return noErr;
}

OSErr AEProcessAppleEvent(const EventRecord* theEventRecord) {
  if (theEventRecord == nullptr) return kParamErr;
  if (theEventRecord->what != kHighLevelEvent) return errAEEventNotHandled;
  void (*const quitHeard)(void) = CoreHooksInstalled().quitHeard;
  if (quitHeard != nullptr && CoreIsQuitEvent(*theEventRecord)) quitHeard();
  const AEEventClass eventClass = theEventRecord->message;
  const AEEventID eventID = EventIDOf(*theEventRecord);
  // The application's own handler comes before a system one.
  const AEHandler* found = nullptr;
  for (const AEHandler& entry : Handlers().handlers) {
    if (entry.eventClass != eventClass || entry.eventID != eventID) continue;
    if (found == nullptr || (found->system && !entry.system)) found = &entry;
  }
  if (found == nullptr) return errAEEventNotHandled;
  const AppleEvent event = {typeAppleEvent, nullptr};
  AppleEvent reply = {kTypeNull, nullptr};
  return found->handler(&event, &reply, found->refcon);
}
