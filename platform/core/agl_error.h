// The layer's error texts (agl_error.cpp): the pending AGL error and its
// cause, the failure value, and values from outside shown safely.
#ifndef STEREOTEST_PLATFORM_CORE_AGL_ERROR_H
#define STEREOTEST_PLATFORM_CORE_AGL_ERROR_H

#include <stddef.h>

#include <string>
#include <vector>

#include "agl.h"

// Leaves code pending for aglGetError, with a text that names the cause for
// aglErrorString. Reports nothing itself. The cause is one sentence, which
// gets its full stop here when it has none.
void CoreRaiseError(GLenum code, const std::string& cause);

// The failure value of a procedure of the layer, whatever it returns:
// GL_FALSE, false or NULL.
struct AglFailure {
  operator GLboolean() const { return GL_FALSE; }
  template <typename T>
  operator T*() const {
    return nullptr;
  }
};
// Raises code with cause, as CoreRaiseError does, and gives the failure
// value, so that an error exit is one line: return CoreFail(code, cause).
AglFailure CoreFail(GLenum code, const std::string& cause);

// A value from outside the program (an environment variable, a server's or a
// library's words) as the error texts show it: control bytes, bytes that are
// not UTF-8, characters that steer a terminal and the backslash as \xNN,
// and cut after 64 bytes with "…", so that it can neither fake a line nor
// push the rest of a message past its 255 characters. NULL shows as empty.
std::string CoreShowValue(const char* value);
// The same cut after limit bytes, for a message that shows several values.
std::string CoreShowValue(const char* value, size_t limit);
// The bytes that the cause of an error of code may have: a message holds
// 255, of which the error's name, ": " and the full stop take their share.
size_t CoreCauseRoom(GLenum code);
// items joined by ", ", as many of them as fit in room bytes, the others
// counted at the end ("59.95, 60.00, and 30 more"), so that a list cut
// short still ends whole; all of them where they fit.
std::string CoreJoinWithin(const std::vector<std::string>& items, size_t room);
// True when a library's list of names separated by spaces (an OpenGL or
// GLX extension string) holds word as one of them; false for NULL.
bool CoreListHasWord(const char* list, const char* word);

#endif
