// The menus and Gestalt (menus.cpp): what the toolbox's menu calls keep.
#ifndef STEREOTEST_PLATFORM_CORE_MENUS_H
#define STEREOTEST_PLATFORM_CORE_MENUS_H

#include "toolbox.h"

// The ID a menu was made with; 0 for NULL.
MenuID CoreMenuID(MenuRef menu);
// Back to no menus: those in the bar are disposed of.
void CoreResetMenus(void);

#endif
