// The program's options, read with getopt_long, and what they stand for.
// getopt_long's own messages are turned off: ours name the option or value
// with a value from outside shown as every message shows one (escaped and
// cut), then point at --help.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "options/options.h"
#include "outputs/outputs.h"
#include "test_pictures.h"
#include "wall/wall.h"

#ifndef STEREOTEST_VERSION
#define STEREOTEST_VERSION "unknown"
#endif

namespace {

enum LongOnly {
  kSwapEyes = 256,
  kCheck,
  kNoWatchdog,
  kDoctor,
  kJson,
  kPicture,
  kGhostbust,
  kSwapInterval,
  kLiveKeys,
  kDisplay,
  kFlipLeft,
  kFlipRight,
  kAnalyze,
  kAnalyzePhoto,
  kWall,
  kSwapBarrier,
  kSwapGroup,
  kPhaseTolerance
};

const option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"mode", required_argument, nullptr, 'm'},
    {"window", no_argument, nullptr, 'w'},
    {"screen", required_argument, nullptr, 's'},
    {"swap-eyes", no_argument, nullptr, kSwapEyes},
    {"flip-left", required_argument, nullptr, kFlipLeft},
    {"flip-right", required_argument, nullptr, kFlipRight},
    {"check", optional_argument, nullptr, kCheck},
    {"no-watchdog", no_argument, nullptr, kNoWatchdog},
    {"doctor", no_argument, nullptr, kDoctor},
    {"json", no_argument, nullptr, kJson},
    {"picture", required_argument, nullptr, kPicture},
    {"ghostbust", required_argument, nullptr, kGhostbust},
    {"swap-interval", required_argument, nullptr, kSwapInterval},
    {"live-keys", no_argument, nullptr, kLiveKeys},
    {"display", required_argument, nullptr, kDisplay},
    {"analyze", required_argument, nullptr, kAnalyze},
    {"analyze-photo", required_argument, nullptr, kAnalyzePhoto},
    {"wall", no_argument, nullptr, kWall},
    {"swap-barrier", no_argument, nullptr, kSwapBarrier},
    {"swap-group", no_argument, nullptr, kSwapGroup},
    {"phase-tolerance", required_argument, nullptr, kPhaseTolerance},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' has a missing value returned as ':', told apart from '?'.
const char kShortOptions[] = ":o:m:ws:hV";

const int kSmallestWidth = 320;
const int kSmallestHeight = 240;
const int kLargestSide = 8192;

// Built on first use, by whoever reads the command line first.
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

// The letters of the short options.
const char kShortLetters[] = "omwshV";

// True when getopt's '?' was about a letter of a cluster such as -xw: a
// letter that is no short option. A long option given a value it does not
// take is reported with its own value, which is one of the short letters
// or a long-only value (256 on), and an unknown or ambiguous long option
// with 0. getopt gives a byte above 127 as a negative number.
bool UnknownLetter(int shortOption) {
  if (shortOption == 0 || shortOption >= 256) return false;
  return shortOption < 0 || std::strchr(kShortLetters, shortOption) == nullptr;
}

// The option that argv[index] names, for a message about it. Inside a
// cluster (-xw) getopt has not moved past the word yet, so argv[index] is
// the word before it: an unknown letter is named from shortOption alone.
std::string OptionNamed(char** argv, int index, int shortOption) {
  if (UnknownLetter(shortOption)) return std::string("-") + static_cast<char>(shortOption);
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
  const std::string shown = value ? CoreShowValue(value) : "";
  std::string why;
  switch (c) {
    case 'o': {
      // Real quad-buffered stereo is STEREO_EMULATION unset or empty.
      const Output* output = OutputNamed(value);
      if (!output)
        return Bad(line, "--output: '" + shown + "' is not an output" +
                             OutputDidYouMean(value, false) + "; the outputs are " +
                             OutputNames(false));
      SetVariable(line, "STEREO_EMULATION", output->emulated ? OutputName(output) : "");
      return true;
    }
    case 'm':
      if (std::strcmp(value, "desktop") == 0) {
        line->desktop = true;
        line->modeGiven = false;
        return true;
      }
      if (!ReadMode(value, line, &why)) return Bad(line, "--mode: '" + shown + "': it " + why);
      line->desktop = false;
      return true;
    case 'w':
      line->window = true;
      return true;
    case 's': {
      // A number, or else an output's name as XRandR gives it (looked for
      // when the display is set up); two of them, left eye first, for one
      // eye a monitor.
      const std::string given = value;
      const size_t comma = given.find(',');
      const bool pair = comma != std::string::npos;
      const std::string parts[2] = {given.substr(0, comma),
                                    pair ? given.substr(comma + 1) : std::string()};
      int numbers[2] = {-1, -1};
      for (int i = 0; i < (pair ? 2 : 1); ++i) {
        const char* part = parts[i].c_str();
        long n = 0;
        const bool digits = *part && std::strspn(part, "0123456789") == std::strlen(part);
        if (!*part || *part == '-' || std::strchr(part, ',') || (digits && !ReadWhole(part, 2, &n)))
          return Bad(line, "--screen: '" + shown +
                               "' is neither a screen number (0 the primary, up to 99) nor an "
                               "output's name, nor two of them (A,B)");
        numbers[i] = digits ? static_cast<int>(n) : -1;
      }
      line->screen = numbers[0];
      line->screenName = numbers[0] >= 0 ? "" : parts[0];
      line->screenPair = pair;
      line->secondScreen = numbers[1];
      line->secondScreenName = !pair || numbers[1] >= 0 ? "" : parts[1];
      return true;
    }
    case kSwapEyes:
      SetVariable(line, "STEREOTEST_SWAP_EYES", "1");
      return true;
    case kFlipLeft:
    case kFlipRight: {
      const bool left = c == kFlipLeft;
      const std::string text = value;
      if (text != "x" && text != "y" && text != "xy")
        return Bad(line, std::string(left ? "--flip-left" : "--flip-right") + ": '" + shown +
                             "' is not a flip" + OutputDidYouMeanAmong(value, {"x", "y", "xy"}) +
                             "; it takes x (left-right), y (upside-down) or xy (both)");
      SetVariable(line, left ? "STEREOTEST_FLIP_LEFT" : "STEREOTEST_FLIP_RIGHT", text);
      return true;
    }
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
    case kPicture:
      line->picture = CorePictureNumberFromName(value);
      if (line->picture < 0)
        return Bad(line, "--picture: '" + shown + "' is not a picture" +
                             OutputDidYouMeanAmong(value, CorePictureNameList()) +
                             "; the pictures are " + CorePictureNames());
      return true;
    case kAnalyze: {
      const std::string photos = value;
      const size_t comma = photos.find(',');
      if (photos.empty() || photos.front() == ',' || photos.back() == ',' ||
          (comma != std::string::npos && photos.find(',', comma + 1) != std::string::npos))
        return Bad(line, "--analyze: '" + shown +
                             "': it takes LEFT,RIGHT (two photos, through the left and the "
                             "right lens) or PHOTO (one, without glasses)");
      line->analyze = photos;
      return true;
    }
    case kAnalyzePhoto:
      // A name taken whole, commas and all: once for PHOTO, twice for
      // LEFT then RIGHT.
      if (value[0] == '\0') return Bad(line, "--analyze-photo: no photo named");
      if (line->analyzePhotos.size() == 2)
        return Bad(line, "--analyze-photo: '" + shown +
                             "': at most twice, the left lens's photo then the right's");
      line->analyzePhotos.push_back(value);
      return true;
    case kGhostbust:
      line->ghostText = value;
      line->ghostbust = CorePictureReadGhostbust(value, line->ghostGains);
      if (!line->ghostbust)
        return Bad(line, "--ghostbust: '" + shown +
                             "': it takes G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb, each from 0 to 1");
      return true;
    case kSwapInterval: {
      long n = 0;
      if (!ReadWhole(value, 2, &n))
        return Bad(line, "--swap-interval: '" + shown +
                             "' is not a swap interval; it takes 0 (off), 1 (every refresh) or "
                             "more refreshes a swap, up to 99");
      line->swapInterval = static_cast<int>(n);
      return true;
    }
    case kLiveKeys:
      line->liveKeys = true;
      return true;
    case kDisplay:
      // Any other name is the X library's to refuse, as it refuses DISPLAY.
      if (*value == '\0')
        return Bad(line, "--display: it takes the name of an X display, as :0 or HOST:0.1");
      line->display = value;
      return true;
    case kWall:
      if (!WallBuiltWithMpi())
        return Bad(line, "--wall: this build has no MPI (it was built without libopenmpi-dev)");
      line->wall = true;
      return true;
    case kSwapBarrier:
      line->swapBarrier = true;
      return true;
    case kSwapGroup:
      line->swapGroup = true;
      return true;
    case kPhaseTolerance: {
      const std::string text = value;
      char* end = nullptr;
      const bool plain =
          !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
      const double ms = plain ? std::strtod(text.c_str(), &end) : -1;
      if (!plain || *end != '\0' || !(ms >= 0 && ms <= 1000))
        return Bad(line, "--phase-tolerance: '" + shown +
                             "' is not a time; it takes milliseconds from 0 to 1000, as 2.5");
      line->phaseToleranceMs = ms;
      return true;
    }
    case 'h':
      *help = true;
      return true;
    case 'V':
      *version = true;
      return true;
    case ':':
      return Bad(line, "option '" + CoreShowValue(OptionNamed(argv, optind - 1, optopt).c_str()) +
                           "' needs a value");
    default: {
      const std::string name = OptionNamed(argv, optind - 1, optopt);
      if (name.compare(0, 2, "--") == 0) {
        const int matches = LongOptionsStartingWith(name.substr(2));
        if (matches == 1)
          return Bad(line, "option '" + CoreShowValue(name.c_str()) + "' takes no value");
        if (matches > 1)
          return Bad(line, "option '" + CoreShowValue(name.c_str()) + "' is ambiguous");
      }
      return Bad(line, "unknown option '" + CoreShowValue(name.c_str()) + "'");
    }
  }
}

}  // namespace

void OptionsParseCommandLine(int argc, char** argv, const char* emulation, CommandLine* line) {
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
        "unexpected argument '" + CoreShowValue(argv[first]) + "'; the program takes options only");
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
  if (!line->analyze.empty() && !line->analyzePhotos.empty()) {
    Bad(line, "--analyze and --analyze-photo name the photos each its own way: give one of them");
    return;
  }
  if (!line->analyze.empty() || !line->analyzePhotos.empty()) {
    if (doctor) {
      Bad(line, "--analyze reads photos and --doctor the display: give one of them");
      return;
    }
    line->action = CommandLine::kAnalyze;
    return;
  }
  if (line->json && !doctor && !line->wall) {
    Bad(line, "--json goes with --doctor, --analyze or --wall");
    return;
  }
  if (!line->wall && (line->swapBarrier || line->swapGroup || line->phaseToleranceMs >= 0)) {
    Bad(line, std::string(line->swapBarrier ? "--swap-barrier"
                          : line->swapGroup ? "--swap-group"
                                            : "--phase-tolerance") +
                  " goes with --wall");
    return;
  }
  if (!line->wall && line->display.find(',') != std::string::npos) {
    Bad(line, "--display: a list of displays (A,B,...) is one a node of a wall, with --wall");
    return;
  }
  if (line->desktop && line->window) {
    Bad(line, "--mode=desktop is full screen; a window (--window) takes a size, as --mode=800x600");
    return;
  }
  for (const auto& v : line->variables)
    if (v.first == "STEREO_EMULATION") emulation = v.second.c_str();
  const Output* output = emulation && *emulation ? OutputNamed(emulation) : nullptr;
  if (output && output->mode.monitors == 2 && line->desktop) {
    Bad(line, "the " + std::string(OutputName(output)) +
                  " output switches both outputs to one mode; it takes --mode=WxH, not "
                  "--mode=desktop");
    return;
  }
  if (output && output->mode.ownMode && line->desktop) {
    Bad(line, "the " + std::string(OutputName(output)) +
                  " output chooses its own mode; it takes --mode=WxH[@HZ] (a format its "
                  "display's EDID lists), not --mode=desktop");
    return;
  }
  if (line->screenPair && (!output || output->mode.monitors != 2)) {
    Bad(line, "--screen: two screens (A,B) are one an eye, for --output=dual; give one screen");
    return;
  }
  if (output && output->emulated) {
    const std::string refusal =
        OutputOptionRefusal(output, line->modeGiven || line->desktop, line->window);
    if (!refusal.empty()) {
      Bad(line, refusal);
      return;
    }
  }
  line->action = doctor ? CommandLine::kDoctor : CommandLine::kRun;
}

const CommandLine& OptionsCommandLine(void) { return Options(); }

std::string OptionsVersion(void) { return std::string("stereotest ") + STEREOTEST_VERSION + "\n"; }

namespace {

// --picture's words in --help: every picture of the table by name, each
// with its words in brackets where it has any, wrapped as the help's other
// lines are (80 columns, continued in the column where the words start).
std::string PictureHelp(void) {
  const size_t kWidth = 80, kColumn = 22;
  std::string words = "the test picture: ";
  for (int i = 0; i < kPictureCount; ++i) {
    const TestPicture& picture = kTestPictures[i];
    words += std::string(i == 0 ? "" : i + 1 == kPictureCount ? " or " : ", ") + picture.name;
    if (*picture.help) words += std::string(" (") + picture.help + ")";
  }
  words += "; turns the live keys on";
  std::string text, line;
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    if (!line.empty() && kColumn + line.size() + 1 + word.size() > kWidth) {
      text += line + "\n" + std::string(kColumn, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return text + line + "\n";
}

}  // namespace

std::string OptionsUsage(void) {
  return std::string(
             "Usage: stereotest [OPTION]...\n"
             "Shows a quad-buffered stereo OpenGL test picture full screen: each eye in its\n"
             "own colours, with a blue line of its own length in the bottom row (half the\n"
             "width for the left eye, the full width for the right eye).\n"
             "\n"
             "  -o, --output=NAME   the stereo output (default quad-buffer: real quad-buffered\n"
             "                      stereo only); as STEREO_EMULATION\n"
             "  -m, --mode=WxH[@HZ] the full-screen mode (default 640x480 at the highest rate\n"
             "                      offered); W and H from 320x240 to 8192x8192, HZ matched\n"
             "                      within 0.5 Hz; with frame-packing, the eye's format among\n"
             "                      the packed ones the display's EDID lists (as --doctor\n"
             "                      names them), WxH alone its fastest listed rate\n"
             "      --mode=desktop  full screen at the screen's current mode, no mode switch\n"
             "                      (the way to full screen in a Wayland session)\n"
             "  -w, --window        a window of the mode's size on the desktop, no mode switch\n"
             "  -s, --screen=N|NAME the screen (monitor) to use: 0 the primary, as --doctor\n"
             "                      numbers them, or the output's name as xrandr lists it\n"
             "                      (--screen=HDMI-1); with --output=dual, A,B: the left\n"
             "                      eye's screen, then the right eye's\n"
             "      --swap-eyes     each eye's image where the other's belongs; as\n"
             "                      STEREOTEST_SWAP_EYES=1\n"
             "      --flip-left=F   mirror the left eye's image: F is x (left-right), y\n"
             "                      (upside-down) or xy (both); as STEREOTEST_FLIP_LEFT=F\n"
             "      --flip-right=F  the same for the right eye; as STEREOTEST_FLIP_RIGHT=F\n"
             "      --check[=N]     draw N frames (60 when left out), check both eyes, quit;\n"
             "                      as STEREOTEST_CHECK=N\n"
             "      --no-watchdog   no display-mode watchdog; as STEREOTEST_WATCHDOG=0 (the\n"
             "                      watchdog runs as display-mode-guard PID, out of reach of\n"
             "                      pkill and killall with the program's name)\n"
             "      --doctor        report what the display offers for stereo, and why stereo\n"
             "                      is missing; switches nothing; names each output's\n"
             "                      display and the 3D formats its EDID lists\n"
             "      --json          with --doctor, --analyze or --wall: the report as one\n"
             "                      JSON object\n"
             "      --analyze=LEFT,RIGHT\n"
             "                      read two photos of --picture=crosstalk, taken through\n"
             "                      the left and the right lens: the eye each lens sees,\n"
             "                      the crosstalk, the --ghostbust gains that cancel it\n"
             "                      (with --ghostbust: the gains the photos were taken with)\n"
             "      --analyze=PHOTO the same picture without glasses: the camera's reading\n"
             "                      of the display's black, white and grey wedge\n"
             "      --analyze-photo=FILE\n"
             "                      as --analyze, a photo's name taken whole (commas and\n"
             "                      all): once for PHOTO, twice for LEFT then RIGHT\n"
             "      --picture=NAME  " +
             PictureHelp() +
             "      --ghostbust=G   cancel the ghost: out = in - G * (other - black), black\n"
             "                      raised to the largest G; G, LR,RL or\n"
             "                      LRr:LRg:LRb,RLr:RLg:RLb (each 0 to 1); turns the live\n"
             "                      keys on\n"
             "      --swap-interval=N\n"
             "                      swap every N refreshes (0 off), read back from the driver\n"
             "      --live-keys     the live keys without another picture or ghost cancelling\n"
             "      --display=NAME  the X display to use (as :1), for the program and its\n"
             "                      watchdog; as DISPLAY; with --wall a list, one a rank\n"
             "                      (:1,:2,host:0)\n"
             "      --wall          one run over a wall of nodes started by mpirun, one\n"
             "                      rank a node; rank 0 reports the wall's phase at the end\n"
             "                      (with --json as JSON); with --check the whole wall's\n"
             "                      check, with --doctor every node's doctor in one table\n"
             "      --swap-barrier  with --wall: every node waits for all before each swap\n"
             "      --swap-group    with --wall: join hardware swap group 1 and barrier 1\n"
             "                      where the driver offers GLX_NV_swap_group\n"
             "      --phase-tolerance=MS\n"
             "                      with --wall --check: the largest swap skew that passes\n"
             "                      (default a quarter of the refresh period)\n"
             "  -h, --help          this text\n"
             "  -V, --version       the program's version\n"
             "\n") +
         OutputHelpList() + OutputRefusedOptionsHelp() +
         "\n"
         "Keys: + or = zooms in, - zooms out, Esc or Ctrl-Q quits. Live keys (with\n"
         "--picture, --ghostbust or --live-keys): p next picture, o next output, s swap\n"
         "eyes, [ and ] ghost-cancelling gains down and up, f the crosstalk picture's\n"
         "light-meter field.\n"
         "\n"
         "Exit status:\n"
         "  0   quit by a key, a close request or a signal; --doctor: stereo available\n"
         "  1   the display could not be set up or was lost, or a bad environment\n"
         "      variable; --doctor: no display could be opened; --analyze: a photo\n"
         "      that cannot be measured\n"
         "  2   the self-check (--check) found an eye wrong; --analyze: the eyes swapped\n"
         "  3   --doctor: the display works but has no quad-buffered stereo\n"
         "  64  a bad option or value\n"
         "  74  --help, --version or --doctor could not write to standard output\n"
         "\n"
         "Options win over their environment variables. man stereotest has more.\n";
}

bool OptionsWriteResult(const std::string& text) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing and says no error is an I/O error too.
      const int error = n < 0 ? errno : EIO;
      std::fprintf(stderr, "stereotest: write error on standard output: %s.\n",
                   std::strerror(error));
      std::fflush(stderr);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void OptionsStartCommandLine(int argc, char** argv) {
  CommandLine& line = Options();
  OptionsParseCommandLine(argc, argv, std::getenv("STEREO_EMULATION"), &line);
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
      finish(OptionsWriteResult(OptionsUsage()) ? 0 : kCommandLineWriteErrorStatus);
      break;
    case CommandLine::kVersion:
      finish(OptionsWriteResult(OptionsVersion()) ? 0 : kCommandLineWriteErrorStatus);
      break;
    case CommandLine::kDoctor:
    case CommandLine::kAnalyze:
    case CommandLine::kRun:
      break;
  }
  for (const auto& v : line.variables) OptionsOverrideVariable(v.first, v.second);
  CorePictureStartFrom(line);
  // Into the environment itself: SDL, Xlib and the watchdog, which the
  // program starts with its own environment, all read DISPLAY there.
  // A wall's node takes its own from --display's list.
  if (!line.display.empty() && !line.wall) setenv("DISPLAY", line.display.c_str(), 1);
  WallStart(line);
}
