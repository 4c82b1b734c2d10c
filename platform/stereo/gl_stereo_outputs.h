// What the newer emulated outputs share with the rest of the platform layer:
// the presenters that compose a frame themselves (per pixel by a fragment
// program, frame packing's scaled areas, frame-sequential's two frames),
// the swapped eyes, and the check of the presented picture. Not part of the
// layer's interface: only platform files include it.
#ifndef STEREOTEST_PLATFORM_STEREO_GL_STEREO_OUTPUTS_H
#define STEREOTEST_PLATFORM_STEREO_GL_STEREO_OUTPUTS_H

#include <GL/gl.h>

#include <string>

#include "gl_refresh_counter.h"
#include "sdl_shared.h"

// ---- Presenters of their own (gl_present_fragment.cpp, gl_frame_packing.cpp)

// The GL objects a presenter keeps for its pair; made on first use.
struct GlOutputObjects;

// Composes the pair into the window's back buffer as mode says, for the
// outputs that the table of placements does not describe. Called by the
// presenter with the pair bound for reading, the window's framebuffer for
// drawing into GL_BACK, the scissor test off and all colours writable;
// every other piece of state it changes it gives back.
void GlOutputPresent(GlEmuMode mode, GlOutputObjects** objects, int eyeWidth, int eyeHeight,
                     int width, int height);
// Deletes the objects; their context is current.
void GlOutputRelease(GlOutputObjects** objects);

// Dubois' least-squares matrices in 16.16 fixed point, applied to the 8-bit
// colours of the two eyes (output = left * left eye + right * right eye,
// each channel clamped to 0-255): rows the output's red, green and blue,
// columns the input's.
struct GlDuboisMatrices {
  GlEmuMode mode;
  int left[3][3];
  int right[3][3];
};
// The matrices of an anaglyph-dubois, -green-magenta or -amber-blue mode;
// null for any other.
const GlDuboisMatrices* GlDuboisFor(GlEmuMode mode);

// ---- Frame packing (gl_frame_packing.cpp) -----------------------------------

// The packed mode the display offers for eyes of width x height (only
// 640x480 eyes are packed, into 720p or else 1080p areas); false with the
// cause, which names both modes and how to add one, when it offers neither.
bool GlPackedModeFor(int display, SDL_DisplayMode* mode, std::string* why);
// The rows between the two eyes' areas in a packed frame of that height.
int GlPackedGap(int height);
// Clears the window's back buffer to black and scales each eye of the pair,
// bound for reading, into its area: the left eye's on top.
void GlPackedPresent(int eyeWidth, int eyeHeight, int width, int height);

// ---- Frame-sequential (gl_frame_sequential.cpp) ------------------------------

// Presents the pair as two frames, the left eye's then the right one's,
// each swapped onto the screen; before each swap, checkFrame (when set) is
// called with the eye in the window's back buffer. The first presentation
// chooses how the eye order is kept on the current drawable's display:
// locked to the refresh counter where the server offers one, else
// unlocked, which it says once.
void GlSeqPresent(GlEmuPair* pair, SDL_Window* window, int width, int height,
                  void (*checkFrame)(int eye));
// Says, when the order was locked, how many refreshes were missed; the
// next presentation chooses afresh.
void GlSeqEnd(void);

// ---- Swapped eyes (gl_swap_eyes.cpp) ----------------------------------------

// Reads STEREOTEST_SWAP_EYES: unset, empty or 0 keeps the eyes, 1 swaps
// them; anything else raises AGL_BAD_VALUE and gives false.
bool GlSwapEyesFromEnv(void);
bool GlSwapEyes(void);
// A buffer name with the eyes swapped when they are to be (GL_BACK_LEFT
// for GL_BACK_RIGHT and back, likewise GL_LEFT, GL_RIGHT and the front
// buffers); any other name as it is.
GLenum GlSwapEyeName(GLenum name);

// ---- The presented picture's check (gl_check_presented.cpp) -----------------

// Compares the window's back buffer, of width x height pixels, with what
// mode makes of the two eye images of eyeWidth x eyeHeight in the current
// context's back buffers; frame is 0, or for frame-sequential the eye the
// frame shows. *report is "ok" or where it differed, with the expected and
// the found colour; true when ok.
bool GlCheckPresented(GlEmuMode mode, int frame, int eyeWidth, int eyeHeight, int width, int height,
                      std::string* report);

#endif
