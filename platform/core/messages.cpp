// The message sink and the way out: DebugStr writes one line on standard
// error behind the program's name, a message equal to the one before
// counted rather than printed again; ExitToShell ends the process.
#include "core/messages.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/agl_error.h"
#include "core/platform_hooks.h"

// The name every line starts with: the program's name as it was started
// (argv[0] without its folders), shown as every value from outside is, so
// that a name with control characters (exec -a) cannot steer the
// terminal. Made once, on the first message, into a buffer that outlives
// every exit-time flush (a static string would be destroyed before the
// last of them runs).
const char* CoreProgramName() {
  static char name[256];
  if (name[0] == '\0') {
    const std::string shown = *program_invocation_short_name != '\0'
                                  ? CoreShowValue(program_invocation_short_name)
                                  : std::string("stereotest");
    snprintf(name, sizeof name, "%s", shown.c_str());
  }
  return name;
}

namespace {

// The toolbox takes the stop signals.
bool StopPending() {
  bool (*const pending)(void) = CoreHooksInstalled().stopPending;
  return pending != nullptr && pending();
}

// Fixed buffers: a message reported on every frame costs no allocation.
unsigned char sLastMessage[256];
bool sHaveLastMessage = false;
unsigned long sMessageRepeats = 0;

void WriteMessageLine(const char* text, size_t length) {
  char line[512];
  const char* name = CoreProgramName();
  size_t used = 0;
  auto put = [&](const char* s, size_t n) {
    if (n > sizeof line - 1 - used) n = sizeof line - 1 - used;
    memcpy(line + used, s, n);
    used += n;
  };
  put(name, strlen(name));
  put(": ", 2);
  put(text, length);
  line[used++] = '\n';
  // One write per line, so that lines from other writers do not split it.
  size_t done = 0;
  while (done < used) {
    const ssize_t n = write(STDERR_FILENO, line + done, used - done);
    // A stop signal (SIGTTOU for a background write to the terminal) is
    // acted on in the event wait; trying again here would only raise it
    // again. A line that cannot be written is dropped.
    if (n < 0 && errno == EINTR && !StopPending()) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void FlushMessageRepeats() {
  if (sMessageRepeats == 0) return;
  char text[64];
  const int n = snprintf(text, sizeof text, "last message repeated %lu times", sMessageRepeats);
  sMessageRepeats = 0;
  if (n > 0) WriteMessageLine(text, static_cast<size_t>(n));
}

bool sEndFault = false;

}  // namespace

void CoreNoteEndFault(void) { sEndFault = true; }

bool CoreEndFaultNoted(void) { return sEndFault; }

void ExitToShell(void) {
  FlushMessageRepeats();
  exit(1);
}

void CoreSay(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  Str255 message;
  const size_t length = text.size() < 255 ? text.size() : 255;
  message[0] = static_cast<unsigned char>(length);
  memcpy(message + 1, text.data(), length);
  DebugStr(message);
}

void DebugStr(ConstStr255Param debuggerMsg) {
  static bool flushAtExit = false;
  if (!flushAtExit) {
    flushAtExit = true;
    atexit(FlushMessageRepeats);
  }
  static const unsigned char kEmpty[1] = {0};
  const unsigned char* message = debuggerMsg != nullptr ? debuggerMsg : kEmpty;
  const size_t length = message[0];
  if (sHaveLastMessage && memcmp(sLastMessage, message, length + 1) == 0) {
    ++sMessageRepeats;
    return;
  }
  FlushMessageRepeats();
  WriteMessageLine(reinterpret_cast<const char*>(message + 1), length);
  memcpy(sLastMessage, message, length + 1);
  sHaveLastMessage = true;
}
