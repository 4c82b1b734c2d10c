// Why the X display cannot be used, found out after SDL has failed on it:
// whether DISPLAY names a display, whether a server answers there and lets
// the program in, whether it has the screen asked for, GLX and a visual that
// OpenGL can draw RGB in, and whether the process may open files at all.
// Each finding becomes the sentence that the pixel-format error ends in.
// Also the trap that turns X protocol errors into a text while OpenGL
// contexts are being made, in place of Xlib's report that ends the process.
//
// Left out: DISPLAY forms other than [HOST]:N[.S] (and a socket path as
// HOST), and X authorisation: the server is asked without a cookie, which is
// what it refused when Xlib, which sends the user's cookie, failed too.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x11/x11.h"
#include "x11/xlib.h"

namespace {

// How long a server that took the connection may take to answer.
const int kAnswerTimeoutMs = 2000;
// How long the read of an answer waits: kAnswerTimeoutMs, or shorter
// where the caller has waited for the server already.
int sAnswerWaitMs = kAnswerTimeoutMs;

// ---- DISPLAY --------------------------------------------------------------

// Splits [HOST]:N[.S]; false for anything else. The screen is the text
// after the dot as it stands ("" when there is none), so that a screen
// number out of any range is still told as a screen.
bool XlibParseDisplay(const std::string& name, std::string* host, int* number,
                      std::string* screen) {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  *host = name.substr(0, colon);
  const char* p = name.c_str() + colon + 1;
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9' && n < 100000) n = n * 10 + (*p++ - '0');
  screen->clear();
  if (*p == '.') {
    ++p;
    if (*p < '0' || *p > '9') return false;
    const char* start = p;
    while (*p >= '0' && *p <= '9') ++p;
    screen->assign(start, p);
  }
  if (*p != '\0' || n >= 100000) return false;
  *number = static_cast<int>(n);
  return true;
}

// True when text is a decimal screen number below screens: digits only,
// no sign, no spaces, of any length.
bool XlibScreenInRange(const std::string& text, int screens) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return screens > 0;
  const std::string digits = text.substr(first);
  if (digits.size() > 9) return false;
  return std::stol(digits) < screens;
}

// ---- Asking the server -----------------------------------------------------

int XlibConnectUnix(const std::string& path, bool abstract) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) {
    close(fd);
    return -1;
  }
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connects to HOST's port 6000 + number; -1 with why no peer could be
// reached in *why (the resolver's or the system's words, or a time out).
int XlibConnectTcp(const std::string& host, int number, std::string* why) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) {
    *why = std::string("the host name is not known: ") + gai_strerror(resolved);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      *why = std::strerror(errno);
      continue;
    }
    int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd p = {fd, POLLOUT, 0};
      socklen_t size = sizeof error;
      const int ready = poll(&p, 1, sAnswerWaitMs);
      if (ready == 0)
        error = ETIMEDOUT;
      else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    }
    if (error != 0) {
      char within[32];
      std::snprintf(within, sizeof within, "%g", sAnswerWaitMs / 1000.0);
      *why = error == ETIMEDOUT ? "no answer within " + std::string(within) + " s (" +
                                      std::strerror(ETIMEDOUT) + ")"
                                : std::strerror(error);
      close(fd);
      fd = -1;
      errno = error;
      continue;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  freeaddrinfo(found);
  return fd;
}

// Reads exactly size bytes, each wait for them bounded; *got (where
// given) says how many came.
bool XlibReadAll(int fd, unsigned char* data, size_t size, size_t* got = nullptr) {
  size_t done = 0;
  size_t none = 0;
  if (!got) got = &none;
  *got = 0;
  while (done < size) {
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, sAnswerWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) return false;
    const ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    *got = done;
  }
  return true;
}

unsigned XlibLe16(const unsigned char* p) { return p[0] | (unsigned{p[1]} << 8); }

// Sends the connection set-up of the X protocol, without a cookie, and reads
// the server's answer: refused with its reason, or accepted with its count
// of screens.
void XlibAskServer(int fd, XlibConnectionFacts* facts) {
  // Byte order 'l' (least significant first), protocol 11.0, no
  // authorisation name or data.
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char head[8];
  size_t got = 0;
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request ||
      !XlibReadAll(fd, head, sizeof head, &got)) {
    // A few bytes that no X server begins with, the connection held open
    // after them, are another service's too.
    facts->answer =
        got > 0 && head[0] > 2 ? XlibConnectionFacts::kNotX : XlibConnectionFacts::kNoAnswer;
    return;
  }
  // An X server's first byte says failed (0), success (1) or authenticate
  // (2), and the first two say the protocol's version, 11, in the byte
  // order asked for. Anything else is some other service (a web server, a
  // shell) on the X server's port or socket.
  if (head[0] > 2 || (head[0] != 2 && XlibLe16(head + 2) != 11)) {
    facts->answer = XlibConnectionFacts::kNotX;
    return;
  }
  const size_t extra = size_t{XlibLe16(head + 6)} * 4;
  if (head[0] == 1) {
    // After release, resource IDs, motion buffer, vendor length and
    // request length comes the number of screens.
    unsigned char setup[21];
    if (extra < sizeof setup || !XlibReadAll(fd, setup, sizeof setup)) {
      facts->answer = XlibConnectionFacts::kNoAnswer;
      return;
    }
    facts->answer = XlibConnectionFacts::kAccepted;
    facts->screens = setup[20];
    return;
  }
  // Failed (0) carries its reason's length in the header; Authenticate (2)
  // only the padded reason.
  facts->answer = XlibConnectionFacts::kRefused;
  const size_t length = head[0] == 0 ? head[1] : extra;
  unsigned char reason[256];
  const size_t wanted = length < sizeof reason - 1 ? length : sizeof reason - 1;
  if (wanted > extra || !XlibReadAll(fd, reason, wanted)) return;
  reason[wanted] = '\0';
  std::string text(reinterpret_cast<char*>(reason));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  facts->refusal = text;
}

// True when the process may open no more files.
bool XlibOutOfFiles() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

const char* XlibVisualClassName(int c) {
  switch (c) {
    case StaticGray:
      return "StaticGray";
    case GrayScale:
      return "GrayScale";
    case StaticColor:
      return "StaticColor";
    case PseudoColor:
      return "PseudoColor";
    case TrueColor:
      return "TrueColor";
    case DirectColor:
      return "DirectColor";
    default:
      return "unknown";
  }
}

}  // namespace

std::string X11ConnectionText(const XlibConnectionFacts& facts) {
  const std::string shown = CoreShowValue(facts.display.c_str());
  switch (facts.answer) {
    case XlibConnectionFacts::kUnset:
      return "no display could be opened: DISPLAY is not set; run the program in an X session, "
             "or set DISPLAY (as DISPLAY=:0)";
    case XlibConnectionFacts::kBadName:
      return "no display could be opened: DISPLAY is '" + shown +
             "', which names no X display (its form is :N, :N.S or HOST:N)";
    case XlibConnectionFacts::kNoAnswer:
      return "no display could be opened: no X server answered at DISPLAY=" + shown +
             "; start one there, or set DISPLAY to one that runs (xdpyinfo tells)";
    case XlibConnectionFacts::kRefused:
      // The server's words say why it refused.
      return "the X server at DISPLAY=" + shown +
             (facts.refusal.empty() ? std::string(" refused the connection")
                                    : " answered: " + CoreShowValue(facts.refusal.c_str())) +
             "; check XAUTHORITY or xhost";
    case XlibConnectionFacts::kUnreachable:
      return "no X server could be reached at " + CoreShowValue(facts.address.c_str()) + " (" +
             CoreShowValue(facts.unreachable.c_str()) +
             "); set DISPLAY to one that runs (xdpyinfo tells)";
    case XlibConnectionFacts::kNotX:
      return "DISPLAY=" + shown +
             " is not an X server: the peer there does not speak the X protocol (another "
             "service on its port or socket); set DISPLAY to an X server";
    case XlibConnectionFacts::kAccepted:
      if (!facts.screen.empty()) return X11ScreenText(facts.display, facts.screen, facts.screens);
      return "";
    case XlibConnectionFacts::kNotAsked:
      return "";
  }
  return "";
}

std::string X11ScreenText(const std::string& display, const std::string& screen, int screens) {
  if (XlibScreenInRange(screen, screens)) return "";
  const std::string count = std::to_string(screens) + (screens == 1 ? " screen" : " screens");
  const std::string shown = CoreShowValue(display.c_str());
  const bool decimal =
      !screen.empty() && screen.find_first_not_of("0123456789") == std::string::npos;
  if (!decimal)
    return "DISPLAY=" + shown + " names a screen that is no number: the X server there has " +
           count + ", numbered from 0";
  return "DISPLAY=" + shown + " names screen " + CoreShowValue(screen.c_str()) +
         ", but the X server there has " + count + ", numbered from 0";
}

std::string X11ScreenCause(void) {
  const char* value = std::getenv("DISPLAY");
  if (value == nullptr) return "";
  const std::string display = value;
  // The screen is what follows the first dot after the last colon, as
  // Xlib reads it; the display without it is opened on its screen 0.
  const size_t colon = display.rfind(':');
  const size_t dot = colon == std::string::npos ? std::string::npos : display.find('.', colon);
  if (dot == std::string::npos) return "";
  const std::string screen = display.substr(dot + 1);
  if (!screen.empty() && screen.find_first_not_of('0') == std::string::npos) return "";
  Display* dpy = XOpenDisplay(display.substr(0, dot).c_str());
  // No server to count on: nothing can be opened there either, and the
  // failure's own cause is found afterwards.
  if (dpy == nullptr) return "";
  const int screens = ScreenCount(dpy);
  XCloseDisplay(dpy);
  return X11ScreenText(display, screen, screens);
}

std::string X11OutOfFilesText(long limit) {
  if (limit < 0) return "the process may open no more files, too few for X and OpenGL";
  const std::string n = std::to_string(limit);
  return "only " + n + " files may be open at once (ulimit -n " + n +
         "), too few for X and OpenGL; raise the limit (ulimit -n 1024)";
}

std::string X11OpenGlText(const XlibOpenGlFacts& facts) {
  if (!facts.opened) return "";
  if (!facts.rgbVisual)
    return "the X screen has no TrueColor visual of 24 bits (its default visual is " +
           std::to_string(facts.depth) + "-bit " + facts.visualClass +
           "), so OpenGL cannot draw RGB on it; start the X server at depth 24 (as Xvfb "
           "-screen 0 640x480x24)";
  if (!facts.glx)
    return "the X server at DISPLAY=" + CoreShowValue(facts.display.c_str()) +
           " has no GLX extension, so OpenGL cannot draw on it; start it with GLX (Xvfb "
           "without -extension GLX, Xorg with its glx module)";
  return "";
}

std::string X11ErrorText(const std::string& error, bool indirect) {
  if (error.empty()) return "";
  return "the X server refused an OpenGL context (X error " + error + ")" +
         (indirect ? "; LIBGL_ALWAYS_INDIRECT is set, which asks for indirect rendering: unset it"
                   : "; glxinfo -B shows whether OpenGL works on this display");
}

long X11FileLimit(void) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long>(limit.rlim_cur);
}

std::string X11OutOfFilesCause(void) {
  return XlibOutOfFiles() ? X11OutOfFilesText(X11FileLimit()) : "";
}

bool X11SaysOutOfFiles(const std::string& text) {
  return text.find(std::strerror(EMFILE)) != std::string::npos ||
         text.find(std::strerror(ENFILE)) != std::string::npos;
}

std::string X11ConnectionCause(XlibConnectionFacts::Answer* answer, int answerMs) {
  struct Wait {
    explicit Wait(int ms) { sAnswerWaitMs = ms; }
    ~Wait() { sAnswerWaitMs = kAnswerTimeoutMs; }
  } wait(answerMs);
  XlibConnectionFacts::Answer none;
  if (!answer) answer = &none;
  *answer = XlibConnectionFacts::kNotAsked;
  if (XlibOutOfFiles()) return X11OutOfFilesText(X11FileLimit());
  XlibConnectionFacts facts;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    facts.answer = XlibConnectionFacts::kUnset;
    return X11ConnectionText(facts);
  }
  facts.display = display;
  std::string host;
  int number = 0;
  if (!XlibParseDisplay(facts.display, &host, &number, &facts.screen)) {
    facts.answer = XlibConnectionFacts::kBadName;
    return X11ConnectionText(facts);
  }
  if (host.compare(0, 4, "tcp/") == 0) host.erase(0, 4);
  if (host.compare(0, 5, "unix/") == 0) host.erase(0, 5);
  int fd = -1;
  // Only a host named in DISPLAY is reported as one that could not be
  // reached; a local display that is not there answers nowhere.
  std::string unreachable;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    fd = XlibConnectUnix(path, true);
    if (fd < 0) fd = XlibConnectUnix(path, false);
    if (fd < 0 && host.empty()) fd = XlibConnectTcp("localhost", number, &unreachable);
    unreachable.clear();
  } else if (host[0] == '/') {
    fd = XlibConnectUnix(host, false);
  } else {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    fd = XlibConnectTcp(host, number, &unreachable);
    facts.address = host + " port " + std::to_string(6000 + number);
  }
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) return X11OutOfFilesText(X11FileLimit());
    facts.answer =
        unreachable.empty() ? XlibConnectionFacts::kNoAnswer : XlibConnectionFacts::kUnreachable;
    facts.unreachable = unreachable;
    return X11ConnectionText(facts);
  }
  XlibAskServer(fd, &facts);
  *answer = facts.answer;
  // The server's own connection is the second descriptor SDL would have
  // needed while this one is open.
  const bool outOfFiles = XlibOutOfFiles();
  close(fd);
  if (facts.answer == XlibConnectionFacts::kAccepted && outOfFiles)
    return X11OutOfFilesText(X11FileLimit());
  return X11ConnectionText(facts);
}

std::string X11OpenGlCause(void) {
  XlibOpenGlFacts facts;
  const char* name = std::getenv("DISPLAY");
  facts.display = name != nullptr ? name : "";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  facts.opened = true;
  const int screen = DefaultScreen(display);
  XVisualInfo info;
  facts.rgbVisual = false;
  for (int depth : {24, 30, 32})
    for (int c : {TrueColor, DirectColor})
      facts.rgbVisual = facts.rgbVisual || XMatchVisualInfo(display, screen, depth, c, &info);
  Visual* visual = DefaultVisual(display, screen);
  facts.depth = DefaultDepth(display, screen);
  // The class of a visual is reached through its info.
  XVisualInfo wanted;
  wanted.visualid = XVisualIDFromVisual(visual);
  int count = 0;
  const XReply<XVisualInfo> found(XGetVisualInfo(display, VisualIDMask, &wanted, &count));
  facts.visualClass = found && count > 0 ? XlibVisualClassName(found.get()->c_class) : "";
  int opcode = 0, event = 0, error = 0;
  facts.glx = XQueryExtension(display, "GLX", &opcode, &event, &error);
  XCloseDisplay(display);
  return X11OpenGlText(facts);
}
