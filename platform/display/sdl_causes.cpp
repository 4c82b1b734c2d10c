// Why the display cannot be used, as the context layer says it when SDL's
// video, its headless drivers or OpenGL on the X display fail: SDL's own
// words, the user's SDL_VIDEODRIVER and what asking the X server found.
#include <SDL.h>

#include <string>

#include "core/agl_error.h"
#include "core/memory_limit.h"
#include "display/display.h"
#include "toolbox/video.h"
#include "x11/x11.h"

bool DisplayIsTrue(const char* value) {
  if (value == nullptr) return false;
  for (const char* yes : {"1", "true", "yes", "y"})
    if (SDL_strcasecmp(value, yes) == 0) return true;
  return false;
}

// True when an SDL_VIDEODRIVER value names SDL's X driver among its drivers.
bool DisplayNamesX11(const char* value) {
  std::string list = value;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), "x11") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The SDL_VIDEODRIVER the user set, when it keeps SDL from X; else NULL.
const char* DisplayDriverForcedAwayFromX() {
  const char* forced = SDL_getenv("SDL_VIDEODRIVER");
  return forced != nullptr && *forced != '\0' && !DisplayNamesX11(forced) ? forced : nullptr;
}

// Why SDL's video could not start at all; sdlText is SDL's reason.
std::string DisplayNoVideoCause(const std::string& sdlText) {
  if (!ToolboxVideoRefusal().empty()) return ToolboxVideoRefusal();
  if (const char* forced = DisplayDriverForcedAwayFromX())
    return "SDL could not start SDL_VIDEODRIVER=" + CoreShowValue(forced) + " (SDL: " + sdlText +
           "); unset it to use X";
  const std::string cause = X11ConnectionCause();
  if (!cause.empty()) return cause;
  return "SDL could not start its video subsystem (SDL: " + sdlText + ")";
}

// Why SDL runs on a video driver that shows nothing.
std::string DisplayHeadlessCause() {
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string driver = CoreShowValue(current != nullptr ? current : "none");
  if (const char* forced = DisplayDriverForcedAwayFromX()) {
    if (current != nullptr && SDL_strcasecmp(forced, current) == 0)
      return "SDL_VIDEODRIVER is '" + CoreShowValue(forced) +
             "', a video driver that shows nothing; unset it to use X";
    return "SDL_VIDEODRIVER is '" + CoreShowValue(forced) + "': SDL's '" + driver +
           "' video driver shows nothing; unset it to use X";
  }
  // SDL tried X first and fell back.
  const std::string cause = X11ConnectionCause();
  if (!cause.empty()) return cause;
  return "no display could be opened: the X server at DISPLAY=" +
         CoreShowValue(SDL_getenv("DISPLAY")) + " answered, but SDL could not use it";
}

// Why OpenGL could not be had on the X display that SDL uses, when that is
// something other than the display's visuals: no more files, an X error
// (xError, from the trap), no GLX or no visual for RGB. "" when none is.
std::string DisplayOpenGlCause(const std::string& sdlText, const std::string& xError) {
  if (X11SaysOutOfFiles(sdlText)) return X11OutOfFilesText(X11FileLimit());
  const std::string memory = CoreMemoryLimitCause();
  if (!memory.empty()) return memory;
  if (!xError.empty())
    return X11ErrorText(xError, DisplayIsTrue(SDL_getenv("LIBGL_ALWAYS_INDIRECT")));
  const std::string files = X11OutOfFilesCause();
  if (!files.empty()) return files;
  return X11OpenGlCause();
}
