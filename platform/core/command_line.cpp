// The program's options, read with getopt_long, and what they stand for.
// getopt_long's own messages are turned off: ours name the option or value
// with a value from outside shown as every message shows one (escaped and
// cut), then point at --help.
#include <getopt.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"

#ifndef STEREOTEST_VERSION
#define STEREOTEST_VERSION "unknown"
#endif

namespace {

enum LongOnly { kSwapEyes = 256, kCheck, kNoWatchdog, kDoctor, kJson, kDisplay };

const option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"mode", required_argument, nullptr, 'm'},
    {"window", no_argument, nullptr, 'w'},
    {"screen", required_argument, nullptr, 's'},
    {"swap-eyes", no_argument, nullptr, kSwapEyes},
    {"check", optional_argument, nullptr, kCheck},
    {"no-watchdog", no_argument, nullptr, kNoWatchdog},
    {"doctor", no_argument, nullptr, kDoctor},
    {"json", no_argument, nullptr, kJson},
    {"display", required_argument, nullptr, kDisplay},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' has a missing value returned as ':', told apart from '?'.
const char kShortOptions[] = ":o:m:ws:hV";

const char kQuadBuffer[] = "quad-buffer";
const int kSmallestWidth = 320;
const int kSmallestHeight = 240;
const int kLargestSide = 8192;

// Built on first use: the reading runs from a constructor, maybe before
// this file's own static objects are.
CommandLine& Options() {
  static CommandLine options;
  return options;
}

// A whole number of at most digits digits, no sign, no spaces.
bool ReadWhole(const std::string& text, int digits, long* value) {
  if (text.empty() || static_cast<int>(text.size()) > digits) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// WxH or WxH@HZ; HZ a decimal number such as 120 or 59.95.
bool ReadMode(const std::string& text, CommandLine* line, std::string* why) {
  const size_t x = text.find('x');
  const size_t at = text.find('@');
  long w = 0, h = 0;
  if (x == std::string::npos || !ReadWhole(text.substr(0, x), 5, &w) ||
      !ReadWhole(text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1), 5,
                 &h)) {
    *why = "takes WIDTHxHEIGHT or WIDTHxHEIGHT@HZ, as 640x480 or 640x480@120";
    return false;
  }
  if (w < kSmallestWidth || h < kSmallestHeight || w > kLargestSide || h > kLargestSide) {
    *why = "takes a width and a height from 320x240 to 8192x8192";
    return false;
  }
  double rate = 0;
  if (at != std::string::npos) {
    const std::string hz = text.substr(at + 1);
    char* end = nullptr;
    const bool plain = !hz.empty() && hz.find_first_not_of("0123456789.") == std::string::npos;
    rate = plain ? std::strtod(hz.c_str(), &end) : 0;
    if (!plain || *end != '\0' || !(rate >= 1 && rate <= 1000)) {
      *why = "takes a refresh rate in hertz from 1 to 1000 after the @, as 640x480@120";
      return false;
    }
  }
  line->modeGiven = true;
  line->width = static_cast<int>(w);
  line->height = static_cast<int>(h);
  line->rate = rate;
  return true;
}

// The option that argv[index] names, for a message about it.
std::string OptionNamed(char** argv, int index, int shortOption) {
  std::string word = index > 0 ? argv[index] : "";
  if (word.compare(0, 2, "--") != 0 && shortOption != 0 && shortOption < 256)
    return std::string("-") + static_cast<char>(shortOption);
  const size_t equals = word.find('=');
  return equals == std::string::npos ? word : word.substr(0, equals);
}

// How many long options begin with the given name (without its "--").
int LongOptionsStartingWith(const std::string& name) {
  int count = 0;
  for (const option* o = kOptions; o->name; ++o) {
    if (std::strcmp(o->name, name.c_str()) == 0) return 1;
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) ++count;
  }
  return count;
}

void SetVariable(CommandLine* line, const char* name, const std::string& value) {
  for (auto& v : line->variables) {
    if (v.first == name) {
      v.second = value;
      return;
    }
  }
  line->variables.emplace_back(name, value);
}

bool Bad(CommandLine* line, const std::string& text) {
  line->action = CommandLine::kBad;
  line->error = text;
  return false;
}

// One option and its value; false (the line marked bad) when either is wrong.
bool TakeOption(int c, const char* value, char** argv, CommandLine* line, bool* doctor, bool* help,
                bool* version) {
  const std::string shown = value ? AglShowValue(value) : "";
  std::string why;
  switch (c) {
    case 'o': {
      GlEmuMode mode;
      if (std::strcmp(value, kQuadBuffer) == 0) {
        SetVariable(line, "STEREO_EMULATION", "");
      } else if (*value != '\0' && GlEmuModeFromName(value, &mode)) {
        SetVariable(line, "STEREO_EMULATION", value);
      } else {
        return Bad(line, "--output: '" + shown + "' is not an output; the outputs are " +
                             kQuadBuffer + ", " + GlEmuModeNames());
      }
      return true;
    }
    case 'm':
      if (!ReadMode(value, line, &why)) return Bad(line, "--mode: '" + shown + "': it " + why);
      return true;
    case 'w':
      line->window = true;
      return true;
    case 's': {
      long n = 0;
      if (!ReadWhole(value, 2, &n))
        return Bad(line, "--screen: '" + shown +
                             "' is not a screen number; screens count from 0 (the primary)");
      line->screen = static_cast<int>(n);
      return true;
    }
    case kSwapEyes:
      SetVariable(line, "STEREOTEST_SWAP_EYES", "1");
      return true;
    case kCheck: {
      long n = 60;
      if (value && (!ReadWhole(value, 9, &n) || n < 1))
        return Bad(line, "--check: '" + shown +
                             "' is not a number of frames; it takes a whole number from 1 to "
                             "999999999 (60 when left out)");
      SetVariable(line, "STEREOTEST_CHECK", std::to_string(n));
      return true;
    }
    case kNoWatchdog:
      SetVariable(line, "STEREOTEST_WATCHDOG", "0");
      return true;
    case kDoctor:
      *doctor = true;
      return true;
    case kJson:
      line->json = true;
      return true;
    case kDisplay:
      // Any other name is the X library's to refuse, as it refuses DISPLAY.
      if (*value == '\0')
        return Bad(line, "--display: it takes the name of an X display, as :0 or HOST:0.1");
      line->display = value;
      return true;
    case 'h':
      *help = true;
      return true;
    case 'V':
      *version = true;
      return true;
    case ':':
      return Bad(line, "option '" + AglShowValue(OptionNamed(argv, optind - 1, optopt).c_str()) +
                           "' needs a value");
    default: {
      const std::string name = OptionNamed(argv, optind - 1, optopt);
      if (name.compare(0, 2, "--") == 0) {
        const int matches = LongOptionsStartingWith(name.substr(2));
        if (matches == 1)
          return Bad(line, "option '" + AglShowValue(name.c_str()) + "' takes no value");
        if (matches > 1)
          return Bad(line, "option '" + AglShowValue(name.c_str()) + "' is ambiguous");
      }
      return Bad(line, "unknown option '" + AglShowValue(name.c_str()) + "'");
    }
  }
}

}  // namespace

void CommandLineParse(int argc, char** argv, const char* emulation, CommandLine* line) {
  *line = CommandLine();
  bool doctor = false, help = false, version = false;
  opterr = 0;
  optind = 0;  // 0: getopt starts afresh
  bool ok = true;
  int c;
  while (ok && (c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1)
    ok = TakeOption(c, optarg, argv, line, &doctor, &help, &version);
  const int first = optind;
  optind = 0;
  if (!ok) return;
  if (first < argc) {
    Bad(line,
        "unexpected argument '" + AglShowValue(argv[first]) + "'; the program takes options only");
    return;
  }
  if (help) {
    line->action = CommandLine::kHelp;
    return;
  }
  if (version) {
    line->action = CommandLine::kVersion;
    return;
  }
  if (line->json && !doctor) {
    Bad(line, "--json goes with --doctor");
    return;
  }
  for (const auto& v : line->variables)
    if (v.first == "STEREO_EMULATION") emulation = v.second.c_str();
  GlEmuMode output = kGlEmuOff;
  if (emulation && *emulation && GlEmuModeFromName(emulation, &output) &&
      output == kGlEmuFramePacking && (line->modeGiven || line->window)) {
    Bad(line, std::string("the frame-packing output chooses its own mode; it takes neither ") +
                  "--mode nor --window");
    return;
  }
  line->action = doctor ? CommandLine::kDoctor : CommandLine::kRun;
}

const CommandLine& CommandLineOptions(void) { return Options(); }

std::string CommandLineVersion(void) {
  return std::string("stereotest ") + STEREOTEST_VERSION + "\n";
}

std::string CommandLineUsage(void) {
  return std::string(
             "Usage: stereotest [OPTION]...\n"
             "Shows a quad-buffered stereo OpenGL test picture full screen: each eye in its own\n"
             "colours, with a blue line of its own length in the bottom row (half the width\n"
             "for the left eye, the full width for the right eye).\n"
             "\n"
             "  -o, --output=NAME   the stereo output (default quad-buffer: real quad-buffered\n"
             "                      stereo only); as STEREO_EMULATION\n"
             "  -m, --mode=WxH[@HZ] the full-screen mode (default 640x480 at the highest rate\n"
             "                      offered); W and H from 320x240 to 8192x8192, HZ matched\n"
             "                      within 0.5 Hz\n"
             "  -w, --window        a window of the mode's size on the desktop, no mode switch\n"
             "  -s, --screen=N      the screen (monitor) to use, 0 the primary; as --doctor\n"
             "                      numbers them\n"
             "      --swap-eyes     each eye's image where the other's belongs; as\n"
             "                      STEREOTEST_SWAP_EYES=1\n"
             "      --check[=N]     draw N frames (60 when left out), check both eyes, quit;\n"
             "                      as STEREOTEST_CHECK=N\n"
             "      --no-watchdog   no display-mode watchdog; as STEREOTEST_WATCHDOG=0\n"
             "      --doctor        report what the display offers for stereo, and why stereo\n"
             "                      is missing; switches nothing\n"
             "      --json          with --doctor: the report as one JSON object\n"
             "      --display=NAME  the X display to use (as :1), for the program and its\n"
             "                      watchdog; as DISPLAY\n"
             "  -h, --help          this text\n"
             "  -V, --version       the program's version\n"
             "\n"
             "Outputs: ") +
         kQuadBuffer + ", " + GlEmuModeNames() +
         ".\n"
         "Not with frame-packing: --mode, --window.\n"
         "\n"
         "Keys: + or = zooms in, - zooms out, Esc or Ctrl-Q quits.\n"
         "\n"
         "Exit status:\n"
         "  0   quit by a key, a close request or a signal; --doctor: stereo available\n"
         "  1   the display could not be set up or was lost, or a bad environment variable;\n"
         "      --doctor: no display could be opened\n"
         "  2   the self-check (--check) found an eye wrong\n"
         "  3   --doctor: the display works but has no quad-buffered stereo\n"
         "  64  a bad option or value\n"
         "\n"
         "Options win over their environment variables. man stereotest has more.\n";
}

void CommandLineStart(int argc, char** argv) {
  CommandLine& line = Options();
  CommandLineParse(argc, argv, std::getenv("STEREO_EMULATION"), &line);
  const auto finish = [](int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  };
  switch (line.action) {
    case CommandLine::kBad:
      std::fprintf(stderr, "stereotest: %s.\nTry 'stereotest --help'.\n", line.error.c_str());
      finish(kCommandLineUsageStatus);
      break;
    case CommandLine::kHelp:
      std::fputs(CommandLineUsage().c_str(), stdout);
      finish(0);
      break;
    case CommandLine::kVersion:
      std::fputs(CommandLineVersion().c_str(), stdout);
      finish(0);
      break;
    case CommandLine::kDoctor:
    case CommandLine::kRun:
      break;
  }
  for (const auto& v : line.variables) PlatformOverrideVariable(v.first, v.second);
  // Into the environment itself: SDL, Xlib and the watchdog, which the
  // program starts with its own environment, all read DISPLAY there.
  if (!line.display.empty()) setenv("DISPLAY", line.display.c_str(), 1);
}
