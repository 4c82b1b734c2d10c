// The self-check: each eye read back against the eye picture, and with an
// emulated output the presented picture against its row's model. Uses the
// core and the outputs.
#ifndef STEREOTEST_PLATFORM_CHECK_CHECK_H
#define STEREOTEST_PLATFORM_CHECK_CHECK_H

#include <string>

#include "core/messages.h"
#include "core/run_options.h"
#include "outputs/outputs.h"

// ---- The presented picture's check (gl_check_presented.cpp) -----------------

// Compares the window's back buffer, of width x height pixels, with what
// the output's model makes of the two eye images of eyeWidth x eyeHeight in
// the current context's back buffers; frame is which of the stereo frame's
// frames it is (for frame-sequential the eye the frame shows). originX, originY is where the
// window's top-left pixel is on its monitor, from whose top-left rows, columns and checkerboard
// cells count their parity. flip is how each eye is to reach the display as the run's options ask
// (EyeFlip bits, [0] the left eye's), places where each eye's monitor shows with one eye a
// monitor (dual). *report is "ok" or where it differed (in the window's pixels), with the
// expected and the found colour; true when ok.
bool CheckPresented(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                    int height, int originX, int originY, const int flip[2],
                    const OutputEyePlaces& places, std::string* report);

// ---- The self-check (gl_self_check.cpp) -----------------------------------

// Compares the eye image in buffer (GL_BACK_LEFT or GL_BACK_RIGHT) of the
// current context, of width x height pixels, with what the renderer draws
// into that eye. *report is "ok", or what differed with the expected and
// the found values; true when ok.
// mirrored is how the buffer is to hold it (EyeFlip bits): real stereo's
// back buffers are mirrored before the check, an emulated pair never is.
bool CheckClassicEye(GLenum buffer, int width, int height, int mirrored, std::string* report);

// The same for the test pictures beside the classic one (gl_check_picture.cpp).
bool CheckPictureEye(GLenum buffer, int width, int height, int mirrored, std::string* report);
// One more line of the check's report, "name: report"; a fault fails the check.
void CheckExtraLine(const char* name, bool ok, const std::string& report);

// The self-check's run, over the stereo frames that the process presents:
// counts the frame about to be presented, true when it is checkFrame (the
// one that STEREOTEST_CHECK names, 0 for none) and the check has not run.
bool CheckFrameDue(long checkFrame);
// Checks both eyes of that frame, of width x height pixels, and prints one
// line for each on standard output; aglSelfCheckStatus then tells.
// mirrored: how the buffers hold each eye (EyeFlip bits, [0] the left
// eye's): as the options ask for real stereo, none for an emulated pair.
void CheckBothEyes(int width, int height, const int mirrored[2]);
// With an emulated output, the check of the frame as presented: each
// presented frame of the checked stereo frame (frame: 0, or the eye of a
// frame-sequential frame) is compared, before its swap, and what differed
// kept (the window's origin on its monitor, the flips and the eye places
// as CheckPresented takes them); the end prints the "presented:" line and
// fails the check when any differed.
void CheckPresentedFrame(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                         int height, int originX, int originY, const int flip[2],
                         const OutputEyePlaces& places);
void CheckEndPresented(void);
// At the end of a stereo context: a check asked for (checkFrame, as
// CheckFrameDue takes it) that has not run is printed as not checked, and
// fails; emulated says whether the presented picture was to be checked too.
void CheckEndOfContext(long checkFrame, bool emulated);

#endif
