// Menus found by their Command keys, Gestalt's menu layout, and Apple events
// handed to their installed handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox.h"

namespace {

// A length-prefixed copy of text, as the toolbox takes it.
struct PString {
  explicit PString(const char* text) {
    const size_t n = std::strlen(text);
    bytes[0] = static_cast<unsigned char>(n);
    std::memcpy(bytes + 1, text, n);
  }
  Str255 bytes = {0};
};

SInt32 Choice(MenuID menu, int item) { return static_cast<SInt32>((UInt32(menu) << 16) | item); }

// The program's own two menus, put up and taken down as the program does.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const unsigned char appleTitle[2] = {1, 0x14};
    apple_ = NewMenu(128, appleTitle);
    InsertMenu(apple_, 0);
    file_ = NewMenu(129, PString("File").bytes);
    InsertMenu(file_, 0);
  }
  void TearDown() override {
    for (MenuID id : {MenuID(129), MenuID(128)}) {
      MenuRef menu = GetMenuHandle(id);
      DeleteMenu(id);
      DisposeMenu(menu);
    }
  }
  MenuRef apple_ = nullptr;
  MenuRef file_ = nullptr;
};

TEST_F(MenuTest, MenusAreFoundByID) {
  EXPECT_EQ(apple_, GetMenuHandle(128));
  EXPECT_EQ(file_, GetMenuHandle(129));
  EXPECT_EQ(nullptr, GetMenuHandle(130)) << "expected no menu for an ID never inserted";
}

TEST_F(MenuTest, CommandKeyFindsTheItemWhateverItsCase) {
  AppendMenu(file_, PString("Quit/Q").bytes);
  EXPECT_EQ(Choice(129, 1), MenuKey('q'));
  EXPECT_EQ(Choice(129, 1), MenuKey('Q'));
  EXPECT_EQ(0, MenuKey('w')) << "expected no choice for a key no item has";
  EXPECT_EQ(0, MenuKey('/')) << "expected the metacharacter not to be an equivalent";
  HiliteMenu(0);
}

TEST_F(MenuTest, NoItemsNoChoice) { EXPECT_EQ(0, MenuKey('q')); }

TEST_F(MenuTest, ItemsAreCountedFromOneAcrossSeparators) {
  AppendMenu(file_, PString("Open/O;Close/W").bytes);
  AppendMenu(file_, PString("(Print/P").bytes);
  AppendMenu(file_, PString("Quit/Q").bytes);
  EXPECT_EQ(Choice(129, 1), MenuKey('o'));
  EXPECT_EQ(Choice(129, 2), MenuKey('w'));
  EXPECT_EQ(0, MenuKey('p')) << "expected a disabled item not to be chosen";
  EXPECT_EQ(Choice(129, 4), MenuKey('q'));
}

TEST_F(MenuTest, ADeletedMenuIsNoLongerSearched) {
  AppendMenu(file_, PString("Quit/Q").bytes);
  DeleteMenu(129);
  EXPECT_EQ(0, MenuKey('q')) << "expected the menu out of the bar";
  EXPECT_EQ(nullptr, GetMenuHandle(129));
  InsertMenu(file_, 0);
}

TEST_F(MenuTest, TheFirstMenuInTheBarWins) {
  MenuRef extra = NewMenu(200, PString("Extra").bytes);
  AppendMenu(extra, PString("Quit too/Q").bytes);
  AppendMenu(file_, PString("Quit/Q").bytes);
  InsertMenu(extra, 129);  // before File
  EXPECT_EQ(Choice(200, 1), MenuKey('q'));
  DeleteMenu(200);
  EXPECT_EQ(Choice(129, 1), MenuKey('q'));
  DisposeMenu(extra);
}

TEST(MenuSelectTest, AClickInTheMenuBarChoosesNothing) {
  Point top;
  top.v = 5;
  top.h = 5;
  EXPECT_EQ(0, MenuSelect(top));
}

TEST(GestaltTest, MenuManagerIsThereWithoutTheAquaLayout) {
  SInt32 response = 0;
  ASSERT_EQ(noErr, Gestalt(gestaltMenuMgrAttr, &response));
  EXPECT_NE(0, response & gestaltMenuMgrPresentMask)
      << "expected the present bit, got " << response;
  EXPECT_EQ(0, response & gestaltMenuMgrAquaLayoutMask)
      << "expected the Aqua layout bit clear, got " << response;
}

TEST(GestaltTest, OtherSelectorsAreUndefined) {
  SInt32 response = 12345;
  EXPECT_EQ(gestaltUndefSelectorErr, Gestalt(0x73797376 /* 'sysv' */, &response));
}

// ---- Apple events ------------------------------------------------------------

struct HandlerLog {
  int calls = 0;
  SRefCon refcon = 0;
  DescType eventType = 0;
  bool hadReply = false;
};
HandlerLog sLog;

OSErr Recording(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
  sLog.calls += 1;
  sLog.refcon = refcon;
  sLog.eventType = event != nullptr ? event->descriptorType : 0;
  sLog.hadReply = reply != nullptr;
  return 1234;
}

OSErr SystemOne(const AppleEvent*, AppleEvent*, SRefCon) { return 99; }

EventRecord HighLevel(AEEventClass eventClass, AEEventID eventID) {
  EventRecord record = {};
  record.what = kHighLevelEvent;
  record.message = eventClass;
  record.where.v = static_cast<SInt16>(static_cast<UInt16>(eventID >> 16));
  record.where.h = static_cast<SInt16>(static_cast<UInt16>(eventID & 0xFFFF));
  return record;
}

// Each test uses its own event IDs: handlers stay installed for the process.
constexpr AEEventClass kTestClass = 0x74657374;  // 'test'

TEST(AppleEventTest, WithoutAHandlerTheEventIsNotHandled) {
  const EventRecord event = HighLevel(kTestClass, 0x6E6F6E65 /* 'none' */);
  EXPECT_EQ(errAEEventNotHandled, AEProcessAppleEvent(&event));
}

TEST(AppleEventTest, TheInstalledHandlerIsCalledWithItsRefcon) {
  sLog = HandlerLog();
  const AEEventID id = 0x70696E67;  // 'ping', the low half with its top bit clear
  ASSERT_EQ(noErr,
            AEInstallEventHandler(kTestClass, id, NewAEEventHandlerUPP(Recording), 77, false));
  const EventRecord event = HighLevel(kTestClass, id);
  EXPECT_EQ(1234, AEProcessAppleEvent(&event)) << "expected the handler's own result";
  EXPECT_EQ(1, sLog.calls);
  EXPECT_EQ(77, sLog.refcon);
  EXPECT_EQ(DescType{typeAppleEvent}, sLog.eventType);
  EXPECT_TRUE(sLog.hadReply);
  const EventRecord otherID = HighLevel(kTestClass, id + 1);
  EXPECT_EQ(errAEEventNotHandled, AEProcessAppleEvent(&otherID));
  EXPECT_EQ(1, sLog.calls) << "expected no call for another event ID";
}

TEST(AppleEventTest, TheQuitEventFindsItsHandler) {
  sLog = HandlerLog();
  ASSERT_EQ(noErr, AEInstallEventHandler(kCoreEventClass, kAEQuitApplication,
                                         NewAEEventHandlerUPP(Recording), 0, false));
  const EventRecord event = HighLevel(kCoreEventClass, kAEQuitApplication);
  EXPECT_EQ(1234, AEProcessAppleEvent(&event));
  EXPECT_EQ(1, sLog.calls);
}

TEST(AppleEventTest, IDsWithTheTopBitOfTheLowHalfSet) {
  sLog = HandlerLog();
  const AEEventID id = 0x0001F000;
  ASSERT_EQ(noErr,
            AEInstallEventHandler(kTestClass, id, NewAEEventHandlerUPP(Recording), 0, false));
  const EventRecord event = HighLevel(kTestClass, id);
  EXPECT_EQ(1234, AEProcessAppleEvent(&event));
  EXPECT_EQ(1, sLog.calls);
}

TEST(AppleEventTest, TheApplicationHandlerComesBeforeASystemOne) {
  sLog = HandlerLog();
  const AEEventID id = 0x626F7468;  // 'both'
  ASSERT_EQ(noErr, AEInstallEventHandler(kTestClass, id, NewAEEventHandlerUPP(SystemOne), 0, true));
  const EventRecord event = HighLevel(kTestClass, id);
  EXPECT_EQ(99, AEProcessAppleEvent(&event))
      << "expected the system handler while it is the only one";
  ASSERT_EQ(noErr,
            AEInstallEventHandler(kTestClass, id, NewAEEventHandlerUPP(Recording), 0, false));
  EXPECT_EQ(1234, AEProcessAppleEvent(&event));
}

TEST(AppleEventTest, OnlyHighLevelEventsAreProcessed) {
  sLog = HandlerLog();
  const AEEventID id = 0x6B657973;  // 'keys'
  ASSERT_EQ(noErr,
            AEInstallEventHandler(kTestClass, id, NewAEEventHandlerUPP(Recording), 0, false));
  EventRecord event = HighLevel(kTestClass, id);
  event.what = keyDown;
  EXPECT_NE(noErr, AEProcessAppleEvent(&event));
  EXPECT_EQ(0, sLog.calls) << "expected no handler call for a key event";
}

}  // namespace
