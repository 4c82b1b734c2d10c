// The outputs: the output table (output_table.h), the emulated pair of
// eye buffers, the presenters the rows name and the models of the
// presented picture. OpenGL only; uses the core.
#ifndef STEREOTEST_PLATFORM_OUTPUTS_OUTPUTS_H
#define STEREOTEST_PLATFORM_OUTPUTS_OUTPUTS_H

#include <stdint.h>

#include <functional>
#include <string>

#include "core/agl_error.h"
#include "core/messages.h"
#include "core/run_options.h"
#include "outputs/output_table.h"

// ---- Emulated stereo (gl_stereo_emulation.cpp) ----------------------------

// Two offscreen RGBA8 colour buffers in one framebuffer object, standing for
// GL_BACK_LEFT (attachment 0) and GL_BACK_RIGHT (attachment 1).
struct GlEmuPair;

// Where each eye's monitor shows in the window with one eye a monitor
// (dual), for its presenter and its check (OutputFrame's placeX, placeY):
// the top-left pixel of eye i's rectangle from the window's top-left, [0]
// the left eye's; 0, 0 for every other output. The display session that
// switched dual's two outputs holds them; the context layer hands them on.
struct OutputEyePlaces {
  int x[2] = {0, 0}, y[2] = {0, 0};
};

// The pair's entry points are looked up once, through the context layer's
// loader (its hook, core/platform_hooks.h).
// True when the current context can hold a pair; the cause in *why if not.
bool OutputEmuSupported(std::string* why);
// Makes a pair of width x height pixels in the current context, drawing into
// both buffers as GL_BACK does; null with the cause in *why.
// The output (null: none yet) lets the pair be laid out for its presenter.
GlEmuPair* OutputEmuCreatePair(int width, int height, const Output* output, std::string* why);
// New storage of that size (the contents are lost); its context is current.
bool OutputEmuResizePair(GlEmuPair* pair, int width, int height, std::string* why);
// Deletes the pair; its context is current.
void OutputEmuDestroyPair(GlEmuPair* pair);
// Binds the pair of the context just made current, whose buffers the stereo
// buffer names and queries then mean; null for a context without one.
// Called by the context layer alone, as it makes a context current: it
// holds which pair the draws are routed to, which the wrapped calls ask
// it for at each call (its hook).
void OutputEmuActivate(GlEmuPair* pair);
// Composes frame (of its framesPerStereoFrame) of the pair into the back
// buffer of the window's framebuffer, of width x height pixels, with the
// output's presenter; originX, originY is the window's top-left pixel on
// its monitor (OutputFrame); flip is each eye's as the run's options ask
// (EyeFlip bits, [0] the left eye's), places where each eye's monitor shows
// with one eye a monitor (OutputEyePlaces), both handed down by the context
// layer. The GL state is left as it was. C linkage: a test's copy of the
// program takes its place by this name (--wrap).
extern "C" void OutputEmuPresent(GlEmuPair* pair, const Output* output, int frame, int width,
                                 int height, int originX, int originY, const int flip[2],
                                 const OutputEyePlaces* places);
// The presenters that copy one eye over the whole window: the left's, the
// right's, and the eye whose frame it is (frame-sequential: the left eye
// first).
// Blits the eye from the pair's read buffer, all of it and mirrored as the
// frame's flip for it says, into (x0, y0)-(x1, y1) of the draw buffer,
// filtered linearly.
void OutputBlitEye(const OutputFrame& frame, int eye, int x0, int y0, int x1, int y1);
void OutputPresentLeft(const OutputFrame& frame);
void OutputPresentRight(const OutputFrame& frame);
void OutputPresentFrameEye(const OutputFrame& frame);
// One eye a monitor (dual): the window black, each eye copied pixel for
// pixel into its monitor's rectangle of it (OutputFrame's places).
void OutputPresentDual(const OutputFrame& frame);

// ---- GL state of the stereo part's passes (gl_state.cpp) --------------------

// Switches off everything that could change the colours of a copy of
// pixels, or keep a drawn quad from covering its rectangle.
void OutputDisableColourChanges(void);
// The pixel path's colour scales to 1, biases to 0 and colour maps off, so
// that pixels copied or read keep their colours.
void OutputResetPixelTransfer(void);
// Tightly packed rows from the first pixel, and the pixel path reset: a
// read with glReadPixels gives the buffer's pixels as they are. The caller
// saves and restores both (pixel mode and client pixel-store attributes).
void OutputResetPixelRead(void);

// ---- The per-pixel presenters (gl_present_fragment.cpp) --------------------

// One quad over the window whose fragment program samples the pair's two
// colour buffers in place: each eye squeezed into its half, side by side
// or top and bottom; rows, columns or checkerboard cells alternating
// between the eyes from the monitor's top-left; the eyes' colours mixed by
// the output's matrices (the plain anaglyph's spread over the window).
void OutputPresentSideBySide(const OutputFrame& frame);
void OutputPresentTopBottom(const OutputFrame& frame);
void OutputPresentRows(const OutputFrame& frame);
void OutputPresentColumns(const OutputFrame& frame);
void OutputPresentCheckerboard(const OutputFrame& frame);
void OutputPresentAnaglyph(const OutputFrame& frame);
void OutputPresentMatrices(const OutputFrame& frame);
// Deletes the presenters' objects; their context is current.
void OutputRelease(GlOutputObjects** objects);

// ---- Frame packing (gl_frame_packing.cpp) -----------------------------------

// A packed frame: its size, the black rows between the two eyes' areas,
// and its standard timing as xrandr --newmode takes it.
struct GlPackedFrame {
  int width, height, gap;
  const char* modeline;
};
// The packed frames for 640x480 eyes, in the order they are preferred
// (720p, then 1080p); their number in *count.
const GlPackedFrame* OutputPackedFrames(int* count);
// The size of the index-th packed frame, as the output table's mode policy
// asks; false past the last.
bool OutputPackedMode(int index, int* width, int* height);
// The cause when the display offers none of them: both modes, and for an
// output's name (addTo; "" for none) the xrandr lines that add one there.
std::string OutputPackedRefusal(const std::string& addTo);
// The rows between the two eyes' areas in a packed frame of that height.
int OutputPackedGap(int height);
// The presenter: clears the window's back buffer to black and scales each
// eye of the pair, bound for reading, into its area: the left eye's on top.
void OutputPresentPacked(const OutputFrame& frame);

// ---- Frame-sequential (gl_frame_sequential.cpp) ------------------------------

// The display's refresh counter as frame-sequential output uses it to keep
// the left eye on even refreshes: the X11 part's GLX_OML_sync_control
// counter where the X server offers it; tests put in a scripted one.
class GlRefreshCounter {
 public:
  virtual ~GlRefreshCounter() = default;
  // Puts the window's back buffer on the screen at the first refresh to
  // come whose count has that parity (0 even, 1 odd) and gives that count.
  // swap is the plain, unlocked swap, for a counter that has none of its own.
  virtual int64_t SwapOnParity(int parity, const std::function<void()>& swap) = 0;
};

// One frame-sequential presentation: the context layer keeps it with the
// context that presents, from its first swap to its end.
struct GlSeqPresentation {
  // True once started and not yet ended.
  bool started = false;
  // The counter the eye order is locked to; null: unlocked.
  GlRefreshCounter* counter = nullptr;
  // The display's counter, taken over and deleted at the end.
  GlRefreshCounter* owned = nullptr;
  int64_t lastCount = -1;
  // The refreshes missed since the start: each refresh that went by
  // between two successive frames, showing one eye again.
  long missed = 0;
};

// The counter frame-sequential output uses from the next start on instead
// of the display's own; null goes back to the display's.
void OutputSeqSetRefreshCounter(GlRefreshCounter* counter);
// Starts presenting: with the counter set by OutputSeqSetRefreshCounter, else
// with the display's (taken over and deleted at the end), else unlocked,
// which it says once with why the display has none.
void OutputSeqStart(GlSeqPresentation* seq, GlRefreshCounter* displayCounter,
                    const std::string& why);
// Puts frame (0 the left eye's, 1 the right one's) of a stereo frame on the
// screen: by the counter on a refresh of the frame's parity, or else by
// swap; counts the refreshes missed since the frame before.
void OutputSeqSwap(GlSeqPresentation* seq, int frame, const std::function<void()>& swap);
// Says, when the order was locked, how many refreshes were missed; the
// next presentation starts afresh.
void OutputSeqEnd(GlSeqPresentation* seq);

// ---- Swapped and mirrored eyes (gl_swap_eyes.cpp) ---------------------------

// How an eye is mirrored: EyeFlip bits (core/run_options.h).
// The flip that the presenters and the real back buffers' mirror give eye
// (0 left, 1 right) on its way to the display, of the run's flips (flip,
// [0] the left eye's, as the context layer hands them down): the one road
// from the options to both. C linkage: a test's copy of the program takes
// its place by this name (--wrap).
extern "C" int OutputEyeFlip(const int flip[2], int eye);
// Mirrors the current context's back buffer (GL_BACK_LEFT or
// GL_BACK_RIGHT) of width x height pixels in place, as flip says, through
// a buffer of its own; the GL state is left as it was. For real
// quad-buffered stereo, whose eyes go to the display as drawn.
void OutputMirrorBackBuffer(GLenum buffer, int width, int height, int flip);

// True when STEREOTEST_SWAP_EYES asks for the eyes to be swapped.
bool OutputSwapEyes(void);
// A buffer name with the eyes swapped when they are to be (GL_BACK_LEFT
// for GL_BACK_RIGHT and back, likewise GL_LEFT, GL_RIGHT and the front
// buffers); any other name as it is.
GLenum OutputSwapEyeName(GLenum name);

// ---- The presented picture's models (output_models.cpp) ----------------------

// The models of the outputs (output_table.h), one a layout: one eye over
// the whole frame (the left's, the right's, the frame's), the halves,
// rows, columns and cells by their parity, the packed frame with its black
// band, the plain anaglyph's channels, the matrices' mix.
OutputExpected OutputModelLeft(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelRight(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelFrameEye(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelDual(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelSideBySide(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelTopBottom(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelRows(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelColumns(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelCheckerboard(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelPacked(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelPairAcross(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelPairDown(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelChannels(const OutputModelInput& in, int x, int y);
OutputExpected OutputModelMatrices(const OutputModelInput& in, int x, int y);

#endif
