// The outputs: each value of --output (and of STEREO_EMULATION) is one row
// of one table, which says everything the rest of the layer asks of it:
// its names, which display mode it takes, the size of its eye buffers, how
// many frames show one stereo frame, the presenter that composes each of
// those frames from the pair, the model the presented picture's check
// holds it to, and its text in the manual. The option parser, --help, the
// manual's OUTPUTS section (a test holds docs/stereotest.1 to it), the
// choice of the display mode, the swap and the check all read the row.
//
// A presenter and a model of the same output are written apart on
// purpose: the check holds the picture to the model, so a presenter that
// goes wrong is caught rather than copied.
#ifndef STEREOTEST_PLATFORM_OUTPUTS_OUTPUT_TABLE_H
#define STEREOTEST_PLATFORM_OUTPUTS_OUTPUT_TABLE_H

#include <GL/gl.h>

#include <string>
#include <vector>

struct Output;

// The GL objects that presenters keep for a pair; made on first use.
struct GlOutputObjects;

// One frame to compose, as a presenter is given it. It is called with the
// pair bound for reading, the window's framebuffer for drawing into
// GL_BACK, the scissor test off and all colours writable; every other
// piece of state it changes it backs up and gives back itself.
struct OutputFrame {
  const Output* output;
  // Which of the stereo frame's frames (0 to framesPerStereoFrame - 1).
  int frame;
  // The pair's two colour buffers, layers 0 (left) and 1 (right) of one 2D
  // array texture, also bound to the read framebuffer as colour
  // attachments 0 and 1.
  GLuint eyes;
  GlOutputObjects** objects;
  int eyeWidth, eyeHeight;
  // The window's drawable.
  int width, height;
  // The window's top-left pixel on its monitor, from whose top-left rows,
  // columns and checkerboard cells count their parity: a passive
  // monitor's polarising rows stay where they are when a window moves.
  int originX, originY;
  // How each eye's image is to be mirrored as it is shown (EyeFlip bits:
  // 1 left-right, 2 upside-down), [0] the left eye's: the presenter
  // samples the eye mirrored within its own image.
  int flip[2];
  // With one eye a monitor (dual), where each eye's monitor shows in the
  // window: the top-left pixel of eye i's rectangle, of the eye's size,
  // from the window's top-left, [0] the left eye's; 0 for other outputs.
  int placeX[2], placeY[2];
};
using OutputPresenter = void (*)(const OutputFrame& frame);

// An eye image as the check reads it back: RGBA, rows from the top.
struct OutputImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// What a model expects at one presented pixel: the colour, what of ("the
// left eye's", "black", ...) and how far a channel may be off.
struct OutputExpected {
  int rgb[3];
  const char* what;
  int tolerance;
};

// What a model is asked about: presented pixel (x, y) from the top-left
// of a width x height frame, frame of the stereo frame's frames, from the
// two eye images read back.
struct OutputModelInput {
  const Output* output;
  int frame;
  const OutputImage* eyes;  // [0] left, [1] right
  int width, height;
  int originX, originY;      // as in OutputFrame
  int placeX[2], placeY[2];  // as in OutputFrame
};
using OutputModel = OutputExpected (*)(const OutputModelInput& in, int x, int y);

// Colour weights in 16.16 fixed point, applied to the 8-bit colours of the
// two eyes (output = left * left eye + right * right eye, each channel
// clamped to 0-255): rows the output's red, green and blue, columns the
// input's.
struct OutputMatrices {
  int left[3][3];
  int right[3][3];
};

// Which display mode an output takes.
struct OutputModePolicy {
  // The display modes it switches to in place of the one asked for, in
  // the order they are preferred: the size of the index-th, false past the
  // last. Null: the mode asked for (--mode, else 640x480).
  bool (*ownMode)(int index, int* width, int* height);
  // With ownMode: why it cannot run on a display that offers none of them,
  // and for an output's name (addTo, "" for none) how to add one to it.
  std::string (*noOwnMode)(const std::string& addTo);
  // Whether the command line may give --mode and --window with it; with
  // ownMode, --mode=WxH[@HZ] picks among its own modes (never
  // --mode=desktop).
  bool takesMode;
  bool takesWindow;
  // Without ownMode: the eyes the frame holds across and down, each at
  // the mode asked for, in a frame (the display's mode, or the window)
  // that many times as wide and as high; 1 and 1 for a frame of the mode
  // asked for.
  int across, down;
  // The monitors it shows on: 1, or 2 for one eye a monitor (dual), the
  // left eye's the first of --screen=A,B; each switched to the mode asked
  // for, the window spanning both.
  int monitors;
};

// The size of the eye buffers that the program draws into.
enum class OutputEyes {
  kDrawable,   // the window's drawable
  kModeAsked,  // the mode asked for, whatever the display is switched to
};

struct Output {
  // The names the command line and STEREO_EMULATION take, case not
  // counted: the first the output's own (the one messages give and
  // STEREO_EMULATION is set to), then the names other stereo programs and
  // formats give the same picture, which --help and the manual list beside
  // it; the rest null.
  const char* names[8];
  // False for real quad-buffered stereo, which has no pair, no presenter
  // and no model, and is not a value of STEREO_EMULATION (unset or empty
  // stands for it).
  bool emulated;
  OutputModePolicy mode;
  OutputEyes eyes;
  // The frames that show one stereo frame, each presented and swapped on
  // its own: 2 for frame-sequential (the left eye's, then the right eye's),
  // which with a refresh counter go on refreshes of their own parity.
  int framesPerStereoFrame;
  OutputPresenter present;
  OutputModel model;
  // The colour weights of the outputs that mix the eyes' colours, for the
  // presenter and the model alike; null for the others.
  const OutputMatrices* matrices;
  // The presenter shows the eyes by whole-eye copies alone, so the pair
  // keeps the window's rows (GlEmuPair::windowRows), so that an unscaled
  // eye is copied as memory rather than drawn a pixel at a time: a
  // presenter that samples the pair would see it upside down, which the
  // presented check catches.
  bool wholeEyeCopies;
  // The display --doctor advises the output for ("a 3D TV or projector in
  // side-by-side mode"), null for none, and its place in the advice (1
  // first). An output with modes of its own is advised where the display
  // offers one of them, one of several frames a stereo frame where the
  // display refreshes fast enough for shutter glasses.
  const char* advice;
  int advicePlace;
  // The output's paragraph in the manual's OUTPUTS section, in roff.
  const char* manual;
};

// A row of the table written field by field, each named where the row is
// written; what a row does not name is real stereo's: no presenter, the
// mode asked for, eye buffers of the drawable, one frame a stereo frame.
//   OutputRow("left", "ml").Presents(OutputPresentLeft, OutputModelLeft).Manual("...")
class OutputRow {
 public:
  // The names: the output's own first, then the others (at most 7 in all).
  template <typename... Others>
  constexpr explicit OutputRow(const char* own, Others... others) : row_() {
    static_assert(sizeof...(others) + 1 < sizeof row_.names / sizeof row_.names[0],
                  "an output's names end with a null");
    const char* names[] = {own, others...};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) row_.names[i] = names[i];
    row_.mode = {nullptr, nullptr, true, true, 1, 1, 1};
    row_.eyes = OutputEyes::kDrawable;
    row_.framesPerStereoFrame = 1;
  }
  // An emulated output: its presenter and the model its check holds it to.
  constexpr OutputRow& Presents(OutputPresenter present, OutputModel model) {
    row_.emulated = true;
    row_.present = present;
    row_.model = model;
    return *this;
  }
  constexpr OutputRow& Mode(const OutputModePolicy& mode) {
    row_.mode = mode;
    return *this;
  }
  constexpr OutputRow& Eyes(OutputEyes eyes) {
    row_.eyes = eyes;
    return *this;
  }
  constexpr OutputRow& FramesPerStereoFrame(int frames) {
    row_.framesPerStereoFrame = frames;
    return *this;
  }
  constexpr OutputRow& Matrices(const OutputMatrices* matrices) {
    row_.matrices = matrices;
    return *this;
  }
  constexpr OutputRow& WholeEyeCopies() {
    row_.wholeEyeCopies = true;
    return *this;
  }
  constexpr OutputRow& Advice(int place, const char* suits) {
    row_.advicePlace = place;
    row_.advice = suits;
    return *this;
  }
  constexpr OutputRow& Manual(const char* manual) {
    row_.manual = manual;
    return *this;
  }
  constexpr operator Output() const { return row_; }

 private:
  Output row_;
};

// Every output, in the order --help and the manual list them; their
// number in *count.
const Output* Outputs(int* count);
// The row's place in Outputs.
int OutputIndex(const Output* output);
// The output any of whose names is name, case not counted (ASCII letters
// only); null for none.
const Output* OutputNamed(const char* name);
// The names nearest to a name that is none, for "did you mean": at most
// three, each within two edits (a character added, left out or changed,
// or two neighbours swapped; case not counted) and fewer edits than it
// has characters, one name an output (its nearest), nearest first, ties in
// the table's order. emulatedOnly leaves out real quad-buffered stereo.
std::vector<const char*> OutputNamesNear(const char* name, bool emulatedOnly);
// " (did you mean a, b or c?)" with OutputNamesNear's names; "" for none.
std::string OutputDidYouMean(const char* name, bool emulatedOnly);
// The same among another option's values (--picture's, --flip-left's): the
// known names within two edits of name and fewer than it has characters,
// at most three, nearest first.
std::string OutputDidYouMeanAmong(const char* name, const std::vector<const char*>& known);
// The output's own name.
inline const char* OutputName(const Output* output) { return output->names[0]; }

// The outputs' own names, as "a, b and c"; emulatedOnly leaves out real
// quad-buffered stereo. between joins all names but the last two, last
// those.
std::string OutputNames(bool emulatedOnly, const char* between = ", ", const char* last = " and ");
// Why the command line cannot have mode and window given with output: ""
// when it can.
std::string OutputOptionRefusal(const Output* output, bool modeGiven, bool window);
// --help's list of the outputs: a heading line, then one line an output,
// its own name and its other names, wrapped to 80 columns.
std::string OutputHelpList(void);
// The lines of --help that say which options an output refuses ("Not with
// frame-packing: --mode, --window.\n"), one an output that refuses any.
std::string OutputRefusedOptionsHelp(void);
// The frame of an output that holds whole eyes of eyeWidth x eyeHeight
// side by side or one above the other (its mode policy's across and down).
void OutputFrameSize(const Output* output, int eyeWidth, int eyeHeight, int* width, int* height);
// Why output cannot run on a display without the frame's mode for eyes of
// eyeWidth x eyeHeight at rate hertz (0: any): the mode and, for an
// output's name (addTo; "" for none), the xrandr lines that add it there.
std::string OutputNoFrameMode(const Output* output, int eyeWidth, int eyeHeight, double rate,
                              const std::string& addTo);
// A modeline for xrandr --newmode, as the VESA Generalized Timing Formula
// (the gtf tool) gives it for width x height at rate hertz: "47.71 1280
// 1312 1440 1600 480 481 484 497 -hsync +vsync".
std::string OutputGtfModeline(int width, int height, double rate);
// The manual's OUTPUTS section as the table makes it: from the line after
// ".SH OUTPUTS" to the line before the next section's.
std::string OutputManualSection(void);

#endif
