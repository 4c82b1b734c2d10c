// Which screen (SDL's display) the program uses, as --screen names it by
// number or by its XRandR output's name, and the application's view of the
// command line's mode (command_line_mode.h): with --mode=desktop, that
// screen's current mode.
#include <SDL.h>

#include "command_line_mode.h"
#include "display/display.h"
#include "options/options.h"
#include "toolbox/video.h"
#include "x11/x11.h"

bool DisplayScreenChosen(SDL_Window* window, int* display, std::string* why) {
  const CommandLine& line = OptionsCommandLine();
  int asked = line.screen;
  if (!line.screenName.empty()) {
    asked = X11ScreenOfOutput(line.screenName, why);
    if (asked < 0) return false;
  }
  const int on = window ? SDL_GetWindowDisplayIndex(window) : -1;
  *display = asked >= 0 ? asked : on < 0 ? 0 : on;
  // Where the program switches the output itself, the lit outputs count
  // (SDL passes over one forced on while it reports itself disconnected).
  const int own = line.window || line.desktop ? -1 : X11OwnSwitchScreens();
  const int count = own >= 0 ? own : SDL_GetNumVideoDisplays();
  if (asked < 0 || asked < count) return true;
  const std::string names = X11ScreenNames();
  *why = "--screen " +
         (line.screenName.empty() ? std::to_string(asked)
                                  : "'" + CoreShowValue(line.screenName.c_str()) + "'") +
         ": the display has " + std::to_string(count) + " screen" + (count == 1 ? "" : "s") +
         ", numbered from 0" + (names.empty() ? "" : "; its lit outputs are " + names);
  return false;
}

bool DisplayDualScreens(int displays[2], std::string* why) {
  const CommandLine& line = OptionsCommandLine();
  // By default the primary and the next lit output.
  displays[0] = line.screen >= 0 ? line.screen : 0;
  displays[1] = line.secondScreen >= 0 ? line.secondScreen : 1;
  if (!line.screenName.empty() && (displays[0] = X11ScreenOfOutput(line.screenName, why)) < 0)
    return false;
  if (!line.secondScreenName.empty() &&
      (displays[1] = X11ScreenOfOutput(line.secondScreenName, why)) < 0)
    return false;
  // One screen given: the left eye's, the right eye's the first other.
  if (!line.screenPair && (line.screen >= 0 || !line.screenName.empty()))
    displays[1] = displays[0] == 0 ? 1 : 0;
  return true;
}

Boolean GetCommandLineMode(SInt16* width, SInt16* height) {
  const CommandLine& line = OptionsCommandLine();
  if (line.desktop) {
    // Read before the display is set up; a screen or a display that cannot
    // be had is said by the set-up itself.
    int display = 0;
    std::string why;
    SDL_DisplayMode now;
    if (!ToolboxEnsureVideo(nullptr) || ToolboxVideoDriverIsHeadless() ||
        !DisplayScreenChosen(nullptr, &display, &why) ||
        SDL_GetCurrentDisplayMode(display, &now) != 0)
      return false;
    *width = static_cast<SInt16>(now.w);
    *height = static_cast<SInt16>(now.h);
    return true;
  }
  if (!line.modeGiven) return false;
  *width = static_cast<SInt16>(line.width);
  *height = static_cast<SInt16>(line.height);
  return true;
}
