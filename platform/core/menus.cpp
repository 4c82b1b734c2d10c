// The Menu Manager's bookkeeping: menus, their items and Command keys, the
// menu bar, and Gestalt's answer about the Menu Manager.
//
// Left out: no menu bar is shown over the full-screen image, so MenuSelect
// never chooses anything and menu items are reached by their Command keys
// only; marks, icons and styles are read and dropped.
#include "core/menus.h"

#include <string>
#include <vector>

struct OpaqueMenuRef {
  struct Item {
    std::string text;
    unsigned char command = 0;  // the Command-key equivalent, 0 for none
    bool enabled = true;
  };
  MenuID id;
  std::string title;
  std::vector<Item> items;
};

namespace {

struct MenuBarState {
  std::vector<MenuRef> menus;  // in the bar, left to right
  MenuID hilited = 0;
};

MenuBarState& Bar() {
  static MenuBarState state;
  return state;
}

std::vector<MenuRef>::iterator FindInBar(MenuID id) {
  std::vector<MenuRef>& menus = Bar().menus;
  auto it = menus.begin();
  while (it != menus.end() && (*it)->id != id) ++it;
  return it;
}

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

MenuID CoreMenuID(MenuRef menu) { return menu != nullptr ? menu->id : 0; }

void CoreResetMenus(void) {
  for (MenuRef menu : Bar().menus) delete menu;
  Bar() = MenuBarState();
}

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
  MenuRef menu = new OpaqueMenuRef;
  menu->id = menuID;
  if (menuTitle != nullptr)
    menu->title.assign(reinterpret_cast<const char*>(menuTitle + 1), menuTitle[0]);
  return menu;
}

void InsertMenu(MenuRef theMenu, MenuID beforeID) {
  if (theMenu == nullptr || FindInBar(theMenu->id) != Bar().menus.end()) return;
  // A before-ID of 0, or one that is not in the bar, appends.
  auto before = beforeID == 0 ? Bar().menus.end() : FindInBar(beforeID);
  Bar().menus.insert(before, theMenu);
}

// Reads the item metacharacters: ';' or Return separates items, "/c" gives
// the item the Command-key equivalent c, '(' disables it; "!c", "^c" and
// "<c" (mark, icon, style) are read and dropped, since nothing is drawn.
void AppendMenu(MenuRef theMenu, ConstStr255Param data) {
  if (theMenu == nullptr || data == nullptr) return;
  const int length = data[0];
  OpaqueMenuRef::Item item;
  for (int i = 1; i <= length; ++i) {
    const unsigned char c = data[i];
    switch (c) {
      case ';':
      case '\r': {
        theMenu->items.push_back(item);
        item = OpaqueMenuRef::Item();
        break;
      }
      case '/':
      case '!':
      case '^':
      case '<': {
        if (i < length) {
          ++i;
          if (c == '/') item.command = data[i];
        }
        break;
      }
      case '(': {
        item.enabled = false;
        break;
      }
      default: {
        item.text += static_cast<char>(c);
        break;
      }
    }
  }
  theMenu->items.push_back(item);
}

// Nothing is drawn: the stereo image covers the whole screen, and a bar drawn
// over it would stand in both eyes' images. The menus exist for their
// Command keys.
void DrawMenuBar(void) {}

void HiliteMenu(MenuID menuID) { Bar().hilited = menuID; }

MenuRef GetMenuHandle(MenuID menuID) {
  auto it = FindInBar(menuID);
  return it != Bar().menus.end() ? *it : nullptr;
}

void DeleteMenu(MenuID menuID) {
  auto it = FindInBar(menuID);
  if (it != Bar().menus.end()) Bar().menus.erase(it);
}

void DisposeMenu(MenuRef theMenu) {
  if (theMenu == nullptr) return;
  std::vector<MenuRef>& menus = Bar().menus;
  for (auto it = menus.begin(); it != menus.end(); ++it) {
    if (*it == theMenu) {
      menus.erase(it);
      break;
    }
  }
  delete theMenu;
}

// No menu is shown over the full-screen image, so a click in the menu bar
// chooses nothing.
SInt32 MenuSelect(Point /*startPt*/) { return 0; }

SInt32 MenuKey(CharParameter ch) {
  const unsigned char key = AsciiUpper(static_cast<unsigned char>(ch & 0xFF));
  for (const MenuRef menu : Bar().menus) {
    for (size_t i = 0; i < menu->items.size(); ++i) {
      const OpaqueMenuRef::Item& item = menu->items[i];
      if (!item.enabled || item.command == 0 || AsciiUpper(item.command) != key) continue;
      Bar().hilited = menu->id;
      return static_cast<SInt32>((static_cast<UInt32>(static_cast<UInt16>(menu->id)) << 16) |
                                 static_cast<UInt32>(i + 1));
    }
  }
  return 0;
}

OSErr Gestalt(OSType selector, SInt32* response) {
  if (selector != gestaltMenuMgrAttr) return gestaltUndefSelectorErr;
  // There is no system application menu: Quit belongs in the program's own
  // File menu, so the Aqua layout bit stays clear.
  if (response != nullptr) *response = gestaltMenuMgrPresentMask;
  return noErr;
}
