// The table of outputs (output_table.h): one row an output. Adding an
// output is a row here and, where no presenter and model fit it yet, one
// of each (docs/architecture.md, "Adding an output").
#include "outputs/output_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "outputs/outputs.h"

namespace {

// The plain anaglyph as weights: red from the left eye, green and blue
// from the right; weights of 0 and 1 keep each 8-bit value as it was.
const OutputMatrices kPlainAnaglyph = {{{65536, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                       {{0, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}};

// Dubois' least-squares matrices for red-cyan, green-magenta and
// amber-blue glasses.
const OutputMatrices kDuboisRedCyan = {
    {{29884, 32768, 11534}, {-2621, -2490, -1049}, {-983, -1376, -328}},
    {{-2818, -5767, -131}, {24773, 48103, -1180}, {-4719, -7406, 80347}}};
const OutputMatrices kDuboisGreenMagenta = {
    {{-4063, -10354, -2556}, {18612, 43778, 9372}, {-983, -1769, 1376}},
    {{34669, 46203, 1573}, {-1049, -983, -4260}, {590, 4915, 61407}}};
const OutputMatrices kDuboisAmberBlue = {
    {{69599, -13435, 19595}, {-1704, 59507, 4456}, {-2490, -11338, 1442}},
    {{-1048, -8061, -1114}, {393, 4063, -1114}, {6160, 12124, 59703}}};

// The mode asked for, with --mode and --window.
const OutputModePolicy kAskedMode = {nullptr, nullptr, true, true, 1, 1, 1};
// Two eyes of the mode asked for, side by side or one above the other, in
// a frame twice as wide or twice as high.
const OutputModePolicy kPairAcross = {nullptr, nullptr, true, true, 2, 1, 1};
const OutputModePolicy kPairDown = {nullptr, nullptr, true, true, 1, 2, 1};
// One eye a monitor, each at the mode asked for; no window.
const OutputModePolicy kEyeAMonitor = {nullptr, nullptr, true, false, 1, 1, 2};
// HDMI frame packing's own modes (gl_frame_packing.cpp); --mode names
// the eye's format among the packed ones the display's EDID lists.
const OutputModePolicy kPackedMode = {OutputPackedMode, OutputPackedRefusal, true, false, 1, 1, 1};

constexpr Output kOutputs[] = {
    OutputRow("quad-buffer", "quad", "stereo")
        .Manual("Real quad-buffered stereo (GL_BACK_LEFT and GL_BACK_RIGHT); shutter glasses\n"
                "or a stereo projector on a GPU whose driver offers stereo."),
    OutputRow("side-by-side", "sbs", "sbs2l", "left-right-half")
        .Presents(OutputPresentSideBySide, OutputModelSideBySide)
        .Advice(1, "a 3D TV or projector in side-by-side mode")
        .Manual("The left eye in the left half, the right eye in the right half, each\n"
                "squeezed to half the width: 3D TVs and projectors in side-by-side mode."),
    OutputRow("top-bottom", "tab", "tb", "over-under", "ab2l", "tb2l", "top-bottom-half")
        .Presents(OutputPresentTopBottom, OutputModelTopBottom)
        .Advice(2, "a 3D TV or projector in top-and-bottom mode")
        .Manual("The left eye in the top half, the right eye in the bottom half, each\n"
                "squeezed to half the height: 3D TVs and projectors in top-and-bottom mode."),
    OutputRow("side-by-side-full", "sbsl", "left-right")
        .Presents(OutputPresentSideBySide, OutputModelPairAcross)
        .Mode(kPairAcross)
        .Eyes(OutputEyes::kModeAsked)
        .Manual(
            "Each eye at full size, the left one beside the right one, in a frame twice\n"
            "as wide: two 640\\(mu480 eyes in a 1280\\(mu480 mode (with \\fB\\-\\-mode\\fR WxH,\n"
            "2W\\(muH; with \\fB\\-\\-window\\fR, a window of that size), for a splitter box with\n"
            "one input an eye or a desktop spanning two outputs. Without the mode the\n"
            "set-up fails (status 1) naming the \\fBxrandr\\fR lines that add it to the\n"
            "screen's output, or where it cannot have one, the window that works."),
    OutputRow("top-bottom-full", "abl", "tbl")
        .Presents(OutputPresentTopBottom, OutputModelPairDown)
        .Mode(kPairDown)
        .Eyes(OutputEyes::kModeAsked)
        .Manual("Each eye at full size, the left one above the right one, in a frame twice\n"
                "as high: two 640\\(mu480 eyes in a 640\\(mu960 mode (W\\(mu2H), as\n"
                "\\fBside\\-by\\-side\\-full\\fR."),
    OutputRow("interleaved", "irl", "even-odd-rows")
        .Presents(OutputPresentRows, OutputModelRows)
        .Advice(3, "a row-interleaved (passive, polarised) monitor")
        .Manual("Rows alternate between the eyes, the monitor's top row the left eye's\n"
                "(also in a window): passive polarised monitors."),
    OutputRow("anaglyph", "arcc", "red-cyan")
        .Presents(OutputPresentAnaglyph, OutputModelChannels)
        .Matrices(&kPlainAnaglyph)
        .Advice(8, "red-cyan glasses")
        .Manual("Red from the left eye, green and blue from the right: red-cyan glasses."),
    OutputRow("left", "ml", "mono-left")
        .Presents(OutputPresentLeft, OutputModelLeft)
        .WholeEyeCopies()
        .Manual("The left eye alone, full screen."),
    OutputRow("right", "mr", "mono-right")
        .Presents(OutputPresentRight, OutputModelRight)
        .WholeEyeCopies()
        .Manual("The right eye alone, full screen."),
    OutputRow("dual")
        .Presents(OutputPresentDual, OutputModelDual)
        .Mode(kEyeAMonitor)
        .Eyes(OutputEyes::kModeAsked)
        .WholeEyeCopies()
        .Manual("One eye an output: the left eye full screen on one monitor or projector, the\n"
                "right eye on another, both switched to the mode (640\\(mu480 by default, at the\n"
                "fastest rate both offer), for two projectors with polarising filters on one\n"
                "screen or two monitors behind a half-mirror. "
                "\\fB\\-\\-screen\\fR=\\fIA\\fR,\\fIB\\fR names\n"
                "them, the left eye's first (by default the primary and the next lit output);\n"
                "with fewer than two lit outputs, or two that do not both offer the mode, the\n"
                "set-up fails (status 1) saying what each offers; two that mirror or overlap\n"
                "each other, which would show one eye on both, are refused with the xrandr\n"
                "command that puts them side by side. Not in a window."),
    OutputRow("column-interleaved", "icl")
        .Presents(OutputPresentColumns, OutputModelColumns)
        .Advice(4, "a column-interleaved or lenticular panel")
        .Manual("Columns alternate between the eyes, the monitor's leftmost column the\n"
                "left eye's (also in a window): column-interleaved and lenticular panels."),
    OutputRow("checkerboard", "chl")
        .Presents(OutputPresentCheckerboard, OutputModelCheckerboard)
        .Advice(5, "a DLP projector or TV that reads a checkerboard")
        .Manual("Pixels alternate like a chessboard: pixel (x, y) from the monitor's\n"
                "top-left is the left eye's where x + y is even (also in a window): DLP\n"
                "projectors and TVs that read a checkerboard."),
    OutputRow("frame-packing", "hdmi", "hdmi-frame-pack")
        .Presents(OutputPresentPacked, OutputModelPacked)
        .Mode(kPackedMode)
        .Eyes(OutputEyes::kModeAsked)
        .Advice(6, "an HDMI 3D TV (frame packing)")
        .Manual("HDMI 1.4a frame packing for 3D TVs and projectors: the screen switches to\n"
                "1280\\(mu1470 (else 1920\\(mu2205), the left eye on top, 30 (45) black rows,\n"
                "the right eye below, each 640\\(mu480 eye scaled to fill its area. Where the\n"
                "display's EDID lists frame packing, its best packed format (1080p24, else\n"
                "720p60, else 720p50, else the first other progressive one it lists), or the\n"
                "one \\fB\\-\\-mode\\fR names (\\fB\\-\\-mode=1280x720@50\\fR: 1280\\(mu1470\n"
                "at 50 Hz, each eye 1280\\(mu720), is taken instead: the packed mode is made\n"
                "from the format's CEA timing, added to the output, switched to, and removed\n"
                "again on every way out, the watchdog's restore included. Without either mode\n"
                "and without frame packing in the EDID the set-up fails (status 1), a line\n"
                "says what the EDID lists, and the refusal names the \\fBxrandr\\fR lines\n"
                "that add one to the screen's output, or where it cannot have one, the\n"
                "\\fBtop\\-bottom\\fR run that works; with \\fB\\-\\-mode\\fR, a format the\n"
                "EDID does not pack is refused naming the ones it lists. No mode sends HDMI\n"
                "3D signalling: a TV that does not take frame packing from the mode itself is\n"
                "switched to it by hand."),
    OutputRow("frame-sequential")
        .Presents(OutputPresentFrameEye, OutputModelFrameEye)
        .FramesPerStereoFrame(2)
        .WholeEyeCopies()
        .Advice(7, "shutter glasses without a quad-buffer driver")
        .Manual("Shutter glasses without a quad-buffer driver: each stereo frame as two\n"
                "full-screen frames, the left eye's then the right one's. Where the X server\n"
                "has a refresh counter (GLX_OML_sync_control) the left eye always goes on an\n"
                "even refresh and the missed refreshes are counted at exit; elsewhere the\n"
                "program says at start that the eye order cannot be locked."),
    OutputRow("anaglyph-dubois", "arcd", "red-cyan-dubois")
        .Presents(OutputPresentMatrices, OutputModelMatrices)
        .Matrices(&kDuboisRedCyan)
        .Manual("Red-cyan glasses with Dubois' colour matrices: less ghosting and truer\n"
                "colour than \\fBanaglyph\\fR."),
    OutputRow("anaglyph-green-magenta", "agmd")
        .Presents(OutputPresentMatrices, OutputModelMatrices)
        .Matrices(&kDuboisGreenMagenta)
        .Manual("Green-magenta glasses, Dubois' matrices."),
    OutputRow("anaglyph-amber-blue", "aybd")
        .Presents(OutputPresentMatrices, OutputModelMatrices)
        .Matrices(&kDuboisAmberBlue)
        .Manual("Amber-blue glasses, Dubois' matrices."),
};

const int kOutputCount = static_cast<int>(sizeof kOutputs / sizeof kOutputs[0]);

// A name as roff prints it: its hyphens as minus signs, which a reader
// can type and search for.
std::string RoffName(const char* name) {
  std::string text;
  for (const char* c = name; *c; ++c) text += *c == '-' ? std::string("\\-") : std::string(1, *c);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

// The edits that turn a into b, case not counted: a character added, left
// out or changed, or two neighbours swapped, each one edit (the optimal
// string alignment distance). Past most, most + 1.
size_t Edits(const std::string& a, const char* b, size_t most) {
  const size_t n = a.size(), m = std::strlen(b);
  if ((n > m ? n - m : m - n) > most) return most + 1;
  // Three rows of the table: the one before last, the last, this one.
  std::vector<size_t> before(m + 1), last(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) last[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return std::min(last[m], most + 1);
}

const size_t kNamesPerOutput = sizeof kOutputs[0].names / sizeof kOutputs[0].names[0];

}  // namespace

const Output* Outputs(int* count) {
  *count = kOutputCount;
  return kOutputs;
}

int OutputIndex(const Output* output) { return static_cast<int>(output - kOutputs); }

const Output* OutputNamed(const char* name) {
  if (!name) return nullptr;
  for (const Output& output : kOutputs)
    for (const char* known : output.names)
      if (known && SameName(known, name)) return &output;
  return nullptr;
}

std::vector<const char*> OutputNamesNear(const char* name, bool emulatedOnly) {
  const size_t kMostEdits = 2, kMostNames = 3;
  struct Near {
    size_t edits;
    const char* name;
  };
  std::vector<Near> near;
  if (!name) return {};
  const std::string given(name);
  for (const Output& output : kOutputs) {
    if (emulatedOnly && !output.emulated) continue;
    Near best = {kMostEdits + 1, nullptr};
    for (const char* known : output.names) {
      if (!known) continue;
      const size_t edits = Edits(given, known, kMostEdits);
      if (edits < best.edits && edits < std::strlen(known)) best = {edits, known};
    }
    if (best.name) near.push_back(best);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.edits < b.edits; });
  std::vector<const char*> names;
  for (size_t i = 0; i < near.size() && i < kMostNames; ++i) names.push_back(near[i].name);
  return names;
}

namespace {

std::string DidYouMeanText(const std::vector<const char*>& names) {
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?)";
}

}  // namespace

std::string OutputDidYouMean(const char* name, bool emulatedOnly) {
  return DidYouMeanText(OutputNamesNear(name, emulatedOnly));
}

std::string OutputDidYouMeanAmong(const char* name, const std::vector<const char*>& known) {
  const size_t kMostEdits = 2, kMostNames = 3;
  if (!name) return "";
  const std::string given(name);
  std::vector<std::pair<size_t, const char*>> near;
  for (const char* k : known) {
    const size_t edits = Edits(given, k, kMostEdits);
    if (edits <= kMostEdits && edits < std::strlen(k)) near.emplace_back(edits, k);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const std::pair<size_t, const char*>& a,
                      const std::pair<size_t, const char*>& b) { return a.first < b.first; });
  std::vector<const char*> names;
  for (size_t i = 0; i < near.size() && i < kMostNames; ++i) names.push_back(near[i].second);
  return DidYouMeanText(names);
}

std::string OutputNames(bool emulatedOnly, const char* between, const char* last) {
  std::vector<const char*> names;
  for (const Output& output : kOutputs)
    if (output.emulated || !emulatedOnly) names.push_back(OutputName(&output));
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : between;
    text += names[i];
  }
  return text;
}

std::string OutputOptionRefusal(const Output* output, bool modeGiven, bool window) {
  const OutputModePolicy& policy = output->mode;
  if ((policy.takesMode || !modeGiven) && (policy.takesWindow || !window)) return "";
  const std::string refused = !policy.takesMode && !policy.takesWindow
                                  ? "neither --mode nor --window"
                              : !policy.takesMode ? "no --mode"
                                                  : "no --window";
  return std::string("the ") + OutputName(output) + " output " +
         (policy.ownMode ? "chooses its own mode; it takes " : "takes ") + refused;
}

std::string OutputHelpList(void) {
  // The other names start in one column, an own name too long for the
  // room before it putting them on the next line.
  const size_t kWidth = 80, kColumn = 26;
  std::string text = "Outputs, each with the other names it answers to (case does not count):\n";
  for (const Output& output : kOutputs) {
    std::string line = std::string("  ") + OutputName(&output);
    for (size_t i = 1; i < kNamesPerOutput && output.names[i]; ++i) {
      const bool more = i + 1 < kNamesPerOutput && output.names[i + 1];
      const std::string word = std::string(output.names[i]) + (more ? "," : "");
      const size_t room = i == 1 ? kColumn : kWidth - word.size();
      if (line.size() + (i == 1 ? 2 : 1) > room) {
        text += line + "\n";
        line.assign(kColumn, ' ');
      } else if (i == 1) {
        line.resize(kColumn, ' ');
      } else {
        line += ' ';
      }
      line += word;
    }
    text += line + "\n";
  }
  return text;
}

std::string OutputRefusedOptionsHelp(void) {
  std::string text;
  for (const Output& output : kOutputs) {
    // One eye an output switches both to one mode: not the desktop's.
    std::vector<const char*> refused;
    if (!output.mode.takesMode) refused.push_back("--mode");
    if (output.mode.takesMode && (output.mode.monitors == 2 || output.mode.ownMode))
      refused.push_back("--mode=desktop");
    if (!output.mode.takesWindow) refused.push_back("--window");
    if (refused.empty()) continue;
    text += std::string("Not with ") + OutputName(&output) + ": ";
    for (size_t i = 0; i < refused.size(); ++i) text += std::string(i ? ", " : "") + refused[i];
    text += ".\n";
  }
  return text;
}

void OutputFrameSize(const Output* output, int eyeWidth, int eyeHeight, int* width, int* height) {
  *width = eyeWidth * output->mode.across;
  *height = eyeHeight * output->mode.down;
}

std::string OutputNoFrameMode(const Output* output, int eyeWidth, int eyeHeight, double rate,
                              const std::string& addTo) {
  int width = 0, height = 0;
  OutputFrameSize(output, eyeWidth, eyeHeight, &width, &height);
  const std::string frame = std::to_string(width) + "x" + std::to_string(height);
  const std::string eyes = std::to_string(eyeWidth) + "x" + std::to_string(eyeHeight);
  const std::string need = std::string(OutputName(output)) + " needs a " + frame + " mode for " +
                           eyes + " eyes, and the display has none";
  if (addTo.empty()) return need;
  // Kept short: the whole message has 255 characters.
  return need + "; add one: xrandr --newmode " + frame + " " +
         OutputGtfModeline(width, height, rate > 0 ? rate : 60.0) + " && xrandr --addmode " +
         addTo + " " + frame;
}

std::string OutputGtfModeline(int width, int height, double rate) {
  // The formula's constants: the character cell, the front porch and sync
  // lines, the sync's share of a line, the least time of vertical sync and
  // back porch (microseconds), and the blanking's duty-cycle line (C' and
  // M', from C = 40, M = 600, K = 128, J = 20). No margins, not interlaced.
  const double kCell = 8.0, kPorch = 1.0, kVSync = 3.0, kHSyncShare = 0.08, kVSyncAndBack = 550.0;
  const double kC = 30.0, kM = 300.0;
  const double pixels = std::rint(width / kCell) * kCell, lines = std::rint(height);
  const double periodEstimate = (1.0 / rate - kVSyncAndBack / 1e6) / (lines + kPorch) * 1e6;
  const double syncAndBack = std::rint(kVSyncAndBack / periodEstimate);
  const double totalLines = lines + syncAndBack + kPorch;
  const double rateEstimate = 1.0 / periodEstimate / totalLines * 1e6;
  const double period = periodEstimate / (rate / rateEstimate);
  const double duty = kC - kM * period / 1000.0;
  const double blank = std::rint(pixels * duty / (100.0 - duty) / (2 * kCell)) * (2 * kCell);
  const double total = pixels + blank;
  const double clock = total / period;
  const double hSync = std::rint(kHSyncShare * total / kCell) * kCell;
  const double frontPorch = blank / 2.0 - hSync;
  char text[128];
  std::snprintf(text, sizeof text, "%.2f %d %d %d %d %d %d %d %d -hsync +vsync", clock,
                static_cast<int>(pixels), static_cast<int>(pixels + frontPorch),
                static_cast<int>(pixels + frontPorch + hSync), static_cast<int>(total),
                static_cast<int>(lines), static_cast<int>(lines + kPorch),
                static_cast<int>(lines + kPorch + kVSync), static_cast<int>(totalLines));
  return text;
}

std::string OutputManualSection(void) {
  // Each output a tagged paragraph, its other names beside its own.
  std::string text =
      "Each output answers to its own name and to the other names beside it, in\n"
      "\\fB\\-\\-output\\fR and \\fBSTEREO_EMULATION\\fR alike; case does not count\n"
      "(\\fBSBS\\fR, \\fBSide\\-By\\-Side\\fR).\n";
  for (const Output& output : kOutputs) {
    text += ".TP\n.B " + RoffName(OutputName(&output));
    for (size_t i = 1; i < sizeof output.names / sizeof output.names[0]; ++i)
      if (output.names[i]) text += "\\fR, \\fB" + RoffName(output.names[i]);
    text += std::string("\n") + output.manual + "\n";
  }
  return text;
}
