// The GL state guard (outputs/gl_state_guard.h) on Mesa under Xvfb: each
// piece, set to a value no pass uses and changed inside the guard, reads
// back as it was; a read or draw buffer goes back to its own framebuffer
// whichever is bound at the end; the state left behind governs the next
// drawing's pixels; and a whole swap, with every pass that backs up and
// restores (presenter, ghost cancelling, the self-check and the presented
// check), leaves every piece of the frame's state as it found it.
#include "outputs/gl_state_guard.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "agl.h"
#include "agl_test_support.h"
#include "core/command_line_values.h"
#include "core/picture_state.h"
#include "outputs/gl_procs.h"
#include "outputs/outputs.h"
#include "stderr_capture.h"

// The window's own buffer names, past the emulated pair's translation.
extern "C" void __real_glReadBuffer(GLenum mode);

namespace {

using agltest::CloseFullScreen;
using agltest::OpenFullScreen;
using agltest::PaintEye;

// The pieces of state the passes touch, as the program reads them, each
// with its name, so that a difference says which one moved.
struct Reading {
  // Besides labelling the output, the name steers Differences, which recognises a stack's depth by
  // the words "stack depth" in it.
  std::string name;
  // One number for a scalar, 4 for a box or colour, 16 for a matrix. A double holds a GLint or
  // GLfloat exactly, so readings can be compared with == and no tolerance.
  std::vector<double> values;
};

// The query writes as many values as pname has, whatever count says, so pname must have at most
// 16; count picks how many of them are kept and must not exceed 16 either.
std::vector<double> Integers(GLenum pname, int count = 1) {
  GLint v[16] = {};
  glGetIntegerv(pname, v);
  return std::vector<double>(v, v + count);
}

// Same limits as Integers; 16 floats is just the size of one matrix.
std::vector<double> Floats(GLenum pname, int count) {
  GLfloat v[16] = {};
  glGetFloatv(pname, v);
  return std::vector<double>(v, v + count);
}

// Builds the list in a fixed order, since Differences pairs two readings by position. Reading must
// itself leave the state alone: the loop has to switch texture units, so the active unit is noted
// first and selected again afterwards.
std::vector<Reading> ReadState() {
  const GlEmuProcs& gl = OutputEmuGl();
  std::vector<Reading> r;
  r.push_back({"program", Integers(GL_CURRENT_PROGRAM)});
  r.push_back({"active texture", Integers(GL_ACTIVE_TEXTURE)});
  GLint active = GL_TEXTURE0, mode = GL_MODELVIEW;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // The 2D binding, the texture matrix and its stack depth belong to a unit, and a query answers
  // for the active one, so each unit is selected in turn. Two units are enough for what
  // SetOddState sets.
  for (int unit = 0; unit < 2; ++unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    const std::string u = " on unit " + std::to_string(unit);
    r.push_back({"2D texture" + u, Integers(GL_TEXTURE_BINDING_2D)});
    r.push_back({"texture matrix" + u, Floats(GL_TEXTURE_MATRIX, 16)});
    r.push_back({"texture stack depth" + u, Integers(GL_TEXTURE_STACK_DEPTH)});
  }
  // Without this the loop would leave unit 1 active, and taking a reading would hide or cause a
  // difference in the state under test.
  gl.ActiveTexture(static_cast<GLenum>(active));
  r.push_back({"matrix mode", {static_cast<double>(mode)}});
  r.push_back({"modelview matrix", Floats(GL_MODELVIEW_MATRIX, 16)});
  r.push_back({"modelview stack depth", Integers(GL_MODELVIEW_STACK_DEPTH)});
  r.push_back({"projection matrix", Floats(GL_PROJECTION_MATRIX, 16)});
  r.push_back({"projection stack depth", Integers(GL_PROJECTION_STACK_DEPTH)});
  r.push_back({"attribute stack depth", Integers(GL_ATTRIB_STACK_DEPTH)});
  r.push_back({"client attribute stack depth", Integers(GL_CLIENT_ATTRIB_STACK_DEPTH)});
  r.push_back({"read framebuffer", Integers(GL_READ_FRAMEBUFFER_BINDING)});
  r.push_back({"draw framebuffer", Integers(GL_DRAW_FRAMEBUFFER_BINDING)});
  // Read and draw buffers are state of the bound framebuffer, so this value can differ merely
  // because another framebuffer is bound, as well as when the buffer itself was changed.
  r.push_back({"read buffer", Integers(GL_READ_BUFFER)});
  r.push_back({"draw buffer", Integers(GL_DRAW_BUFFER)});
  r.push_back({"scissor test", {static_cast<double>(glIsEnabled(GL_SCISSOR_TEST))}});
  r.push_back({"scissor box", Integers(GL_SCISSOR_BOX, 4)});
  r.push_back({"blend", {static_cast<double>(glIsEnabled(GL_BLEND))}});
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  r.push_back(
      {"colour mask", {double(mask[0]), double(mask[1]), double(mask[2]), double(mask[3])}});
  r.push_back({"clear colour", Floats(GL_COLOR_CLEAR_VALUE, 4)});
  r.push_back({"viewport", Integers(GL_VIEWPORT, 4)});
  r.push_back({"pack alignment", Integers(GL_PACK_ALIGNMENT)});
  r.push_back({"pack row length", Integers(GL_PACK_ROW_LENGTH)});
  r.push_back({"red scale", Floats(GL_RED_SCALE, 1)});
  return r;
}

// The names of the readings that differ; with stacks false, a stack's
// depth, which a backup pushes, is passed over.
std::string Differences(const std::vector<Reading>& before, const std::vector<Reading>& after,
                        bool stacks = true) {
  // Stays empty when nothing differs, which is what the tests compare with. Each differing reading
  // adds one line, such as "  pack alignment: before 2.000000, after 1.000000".
  std::string text;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i].values == after[i].values) continue;
    // Matches by name, so it covers the matrix, attribute and client attribute stacks alike. The
    // contents of a stack's top are separate readings and are still compared.
    if (!stacks && before[i].name.find("stack depth") != std::string::npos) continue;
    text += "  " + before[i].name + ": before";
    // to_string prints six decimals while the comparison is exact, so a difference below about
    // 0.000001 is reported with two numbers that may look the same.
    for (double v : before[i].values) text += " " + std::to_string(v);
    text += ", after";
    for (double v : after[i].values) text += " " + std::to_string(v);
    text += "\n";
  }
  return text;
}

// The frame's state set to values that none of the passes uses, so that a
// piece a pass sets and does not give back shows.
void SetOddState(GLuint textures[2]) {
  // Leaves unit 1 active and the projection matrix mode current. The changes in the piece cases
  // below count on both, and return to them after working on another unit or matrix.
  const GlEmuProcs& gl = OutputEmuGl();
  glGenTextures(2, textures);
  for (int unit = 1; unit >= 0; --unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Unit 0 gets a shift of 0.25 and unit 1 one of 0.5, so a matrix given back to the wrong unit
    // shows as a difference.
    glTranslatef(0.25f * (unit + 1), 0.5f, 0.0f);
  }
  // GL starts with unit 0 active; choosing the other one exposes a pass that ends by selecting
  // unit 0 instead of the unit it found.
  gl.ActiveTexture(GL_TEXTURE1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(0.5f, 0.75f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
  // The mode is set last, because loading the modelview matrix above had to change it.
  glMatrixMode(GL_PROJECTION);
  // Reading from the right and drawing to the left keeps the two apart, so that one given back in
  // place of the other is noticed.
  glReadBuffer(GL_BACK_RIGHT);
  glDrawBuffer(GL_BACK_LEFT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 20, 30, 40);
  glEnable(GL_BLEND);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  // Fractions that binary floats hold exactly, with a different one in each channel.
  glClearColor(0.25f, 0.5f, 0.75f, 0.125f);
  glViewport(1, 2, 300, 200);
  // GL's defaults are 4 for the alignment and 0 for the row length, so a pass that resets to
  // defaults rather than to what it found is caught.
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_PACK_ROW_LENGTH, 7);
  glPixelTransferf(GL_RED_SCALE, 0.5f);
}

// ---- Each piece ---------------------------------------------------------

struct PieceCase {
  const char* name;
  // Asks the guard for the one piece under test; it runs while the state of SetOddState is in
  // force.
  std::function<void(GlStateGuard&)> backUp;
  std::function<void()> change;  // what a pass does to it
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages, in place
// of the bytes of the struct.
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class PieceTest : public ::testing::TestWithParam<PieceCase> {};

// Takes three readings: before the guard, inside it after the change, and after its scope has
// closed, which is when the guard gives the state back. The guard is asked for one piece alone, so
// the change of a case must touch nothing that this piece does not cover.
TEST_P(PieceTest, ChangedInsideTheGuardItReadsBackAsItWas) {
  const PieceCase& c = GetParam();
  std::string why;
  AGLContext ctx = OpenFullScreen("left", &why);
  ASSERT_NE(ctx, nullptr) << why;
  GLuint textures[2] = {0, 0};
  SetOddState(textures);
  const std::vector<Reading> before = ReadState();
  std::vector<Reading> inside;
  {
    GlStateGuard guard;
    c.backUp(guard);
    // Stack depths are passed over here, as a backup may push; the comparison after the scope
    // counts them, so a push without its pop is reported there.
    EXPECT_EQ(Differences(before, ReadState(), false), "") << "backing up changed the state";
    c.change();
    inside = ReadState();
  }
  EXPECT_NE(Differences(before, inside), "") << "the case's change changed nothing";
  EXPECT_EQ(Differences(before, ReadState()), "") << c.name << " was not given back";
  // GL keeps an error until it is asked for, so this one query also covers the calls made earlier,
  // including those of the guard's restoration.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(2, textures);
  CloseFullScreen(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceTest,
    ::testing::Values(
        PieceCase{"attributes", [](GlStateGuard& g) { g.Attributes(GL_ALL_ATTRIB_BITS); },
                  [] {
                    // These settings belong to several attribute groups, among them scissor,
                    // colour buffer, viewport and pixel mode, and each differs from what
                    // SetOddState chose.
                    glDisable(GL_SCISSOR_TEST);
                    glDisable(GL_BLEND);
                    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                    glViewport(0, 0, 640, 480);
                    glPixelTransferf(GL_RED_SCALE, 1.0f);
                  }},
        PieceCase{"client attributes",
                  [](GlStateGuard& g) { g.ClientAttributes(GL_CLIENT_PIXEL_STORE_BIT); },
                  [] {
                    // Pixel storage is client state, which the server's attribute stack does not
                    // save; hence a case apart from the one above.
                    glPixelStorei(GL_PACK_ALIGNMENT, 1);
                    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
                  }},
        PieceCase{"framebuffers", [](GlStateGuard& g) { g.Framebuffers(); },
                  [] { OutputEmuGl().BindFramebuffer(GL_FRAMEBUFFER, 0); }},
        PieceCase{"read framebuffer", [](GlStateGuard& g) { g.ReadFramebuffer(); },
                  [] { OutputEmuGl().BindFramebuffer(GL_READ_FRAMEBUFFER, 0); }},
        PieceCase{"read buffer", [](GlStateGuard& g) { g.ReadBuffer(); },
                  [] { glReadBuffer(GL_BACK_LEFT); }},
        PieceCase{"draw buffer of the pair",
                  [](GlStateGuard& g) {
                    // DrawBufferOf wants a framebuffer's name, and the pair's is not known to the
                    // test, so it is taken from the current binding.
                    GLint fb = 0;
                    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
                    g.DrawBufferOf(static_cast<GLuint>(fb));
                  },
                  [] { glDrawBuffer(GL_BACK_RIGHT); }},
        PieceCase{"scissor test", [](GlStateGuard& g) { g.Enabled(GL_SCISSOR_TEST); },
                  [] { glDisable(GL_SCISSOR_TEST); }},
        PieceCase{"colour mask", [](GlStateGuard& g) { g.ColorMask(); },
                  [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        PieceCase{"clear colour", [](GlStateGuard& g) { g.ClearColor(); },
                  [] { glClearColor(0, 0, 0, 1); }},
        PieceCase{"active texture", [](GlStateGuard& g) { g.ActiveTexture(); },
                  [] { OutputEmuGl().ActiveTexture(GL_TEXTURE0); }},
        PieceCase{"2D texture on unit 0", [](GlStateGuard& g) { g.Texture2DOn(GL_TEXTURE0); },
                  [] {
                    // Unit 0 is not the active one, so it is selected for the unbinding and unit 1
                    // again afterwards; otherwise the active texture would move too, which is
                    // another case's piece.
                    OutputEmuGl().ActiveTexture(GL_TEXTURE0);
                    glBindTexture(GL_TEXTURE_2D, 0);
                    OutputEmuGl().ActiveTexture(GL_TEXTURE1);
                  }},
        PieceCase{"texture matrix of unit 0", [](GlStateGuard& g) { g.Matrix(GL_TEXTURE); },
                  [] {
                    // The backup is made with unit 1 active, yet it is unit 0's matrix that is
                    // replaced. The case therefore passes only if Matrix(GL_TEXTURE) works on unit
                    // 0 whichever unit is current. Unit and matrix mode are put back by hand,
                    // being pieces of their own.
                    OutputEmuGl().ActiveTexture(GL_TEXTURE0);
                    glMatrixMode(GL_TEXTURE);
                    glLoadIdentity();
                    OutputEmuGl().ActiveTexture(GL_TEXTURE1);
                    glMatrixMode(GL_PROJECTION);
                  }},
        PieceCase{"modelview matrix", [](GlStateGuard& g) { g.Matrix(GL_MODELVIEW); },
                  [] {
                    // The identity replaces the 30 degree rotation, then the mode returns to
                    // projection so that the matrix alone has changed.
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                    glMatrixMode(GL_PROJECTION);
                  }}),
    [](const ::testing::TestParamInfo<PieceCase>& info) {
      // GoogleTest does not accept spaces in a test's name: "2D texture on unit 0" becomes
      // "2D_texture_on_unit_0". The results must stay distinct.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// ---- Order and framebuffers ---------------------------------------------

TEST(GuardTest, EachFramebuffersReadBufferGoesBackToItWhicheverIsBound) {
  // Gives the pair and the window different read buffers, changes both inside the guard and leaves
  // the window bound at its end. A guard that wrote to whatever is bound would then put
  // GL_BACK_RIGHT into the window and leave the pair at GL_BACK_LEFT.
  std::string why;
  AGLContext ctx = OpenFullScreen("left", &why);
  ASSERT_NE(ctx, nullptr) << why;
  const GlEmuProcs& gl = OutputEmuGl();
  GLint pair = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &pair);
  // Zero names the window itself; the test needs two framebuffers, each with a read buffer of its
  // own.
  ASSERT_NE(pair, 0) << "the emulated pair is bound";
  glReadBuffer(GL_BACK_RIGHT);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Framebuffer 0 is bound here, so the real entry point is called and GL_FRONT reaches the window
  // as it stands.
  __real_glReadBuffer(GL_FRONT);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(pair));
  {
    // Backed up with the pair bound; the framebuffers first, so given back
    // last.
    GlStateGuard guard;
    // ReadBuffer saves that of the framebuffer now bound, the pair; ReadBufferOf(0) saves the
    // window's without its being bound by the test. Setting a read buffer with glReadBuffer needs
    // its framebuffer bound, so the bindings have to be given back after both.
    guard.Framebuffers().ReadBuffer().ReadBufferOf(0);
    glReadBuffer(GL_BACK_LEFT);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    __real_glReadBuffer(GL_BACK);
  }
  GLint bound = 0, read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, pair);
  glGetIntegerv(GL_READ_BUFFER, &read);
  EXPECT_EQ(read, GL_BACK_RIGHT) << "the pair's read buffer";
  // The query answers for the bound framebuffer, so the window is bound to read its own value, and
  // the pair again afterwards.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glGetIntegerv(GL_READ_BUFFER, &read);
  EXPECT_EQ(read, GL_FRONT) << "the window's read buffer";
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(pair));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  CloseFullScreen(ctx);
}

TEST(GuardTest, TheStateGivenBackGovernsTheNextDrawingsPixels) {
  std::string why;
  AGLContext ctx = OpenFullScreen("left", &why);
  ASSERT_NE(ctx, nullptr) << why;
  glDrawBuffer(GL_BACK_LEFT);
  glReadBuffer(GL_BACK_LEFT);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Green masked off and only a 4x4 box open to drawing.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  // Opens pixels 8 to 11 in both directions: (9, 9), read below, lies inside and (100, 100)
  // outside.
  glScissor(8, 8, 4, 4);
  {
    GlStateGuard guard;
    guard.Enabled(GL_SCISSOR_TEST).ColorMask().ClearColor();
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 1, 1);
    // With scissor and mask lifted, this paints the whole buffer blue, as a pass would.
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Yellow tells the two restored pieces apart. A lost mask would let green through and make (9,
  // 9) yellow; a lost scissor test would carry the clear to (100, 100) and remove its blue.
  glClearColor(1, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char inside[4] = {}, outside[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Neither the scissor box nor the colour mask limits glReadPixels, so both may stay in force
  // while reading.
  glReadPixels(9, 9, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  // Inside the box the last clear's red over the pass's blue, green kept
  // out by the mask; outside it the pass's blue alone.
  EXPECT_EQ(int(inside[0]), 255);
  EXPECT_EQ(int(inside[1]), 0);
  EXPECT_EQ(int(inside[2]), 0);
  EXPECT_EQ(int(outside[0]), 0);
  EXPECT_EQ(int(outside[1]), 0);
  EXPECT_EQ(int(outside[2]), 255);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  CloseFullScreen(ctx);
}

// ---- Every pass of a swap -----------------------------------------------

// The self-check runs once in a process: each output's swap is a child
// run of this binary, which runs the swap alone.
const char kSwapChild[] = "STATE_GUARD_SWAP_CHILD";

class SwapTest : public ::testing::TestWithParam<const char*> {};

// Runs twice: without the variable it starts a child for its own parameter and judges the child's
// result; with it, it does the swap. The state is compared around aglSwapBuffers alone, with the
// stack depths included.
TEST_P(SwapTest, APresentedGhostbustedCheckedFrameLeavesTheStateAsFound) {
  if (std::getenv(kSwapChild) == nullptr) {
    // The name carries the parameter, as in
    // "APresentedGhostbustedCheckedFrameLeavesTheStateAsFound/side_by_side", so the filter selects
    // exactly one test.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const support::Result child =
        agltest::RunSelf({"--gtest_filter=Outputs/SwapTest." + name}, {{kSwapChild, "1"}});
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    // An exit status of 0 is not proof enough: a filter that matches nothing can also end in
    // success, with 0 tests passed.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
    return;
  }
  // Set for the opening of the context and removed right after it, before the swap.
  setenv("STEREOTEST_CHECK", "1", 1);
  CommandLine line;
  line.ghostbust = true;
  ASSERT_TRUE(CorePictureReadGhostbust("0.1,0.2", line.ghostGains));
  CorePictureStartFrom(line);
  std::string why;
  AGLContext ctx = OpenFullScreen(GetParam(), &why);
  unsetenv("STEREOTEST_CHECK");
  ASSERT_NE(ctx, nullptr) << why;
  // The eyes are painted before SetOddState, whose scissor box and colour mask would otherwise be
  // in force during the painting.
  PaintEye(GL_BACK_LEFT, kLeftEye);
  PaintEye(GL_BACK_RIGHT, kRightEye);
  GLuint textures[2] = {0, 0};
  SetOddState(textures);
  const std::vector<Reading> before = ReadState();
  // The output is kept because the lines printed during the swap are the evidence, looked for
  // below, that the passes ran; an unchanged state would also result from passes that never did.
  const std::string said = StdoutOf([ctx] { aglSwapBuffers(ctx); });
  EXPECT_EQ(Differences(before, ReadState()), "") << GetParam();
  // The passes ran: their lines are there.
  for (const char* pass : {"left: ", "right: ", "ghostbust: ", "presented: "})
    EXPECT_NE(said.find(pass), std::string::npos) << pass << "in:\n" << said;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(2, textures);
  StdoutOf([ctx] { CloseFullScreen(ctx); });
  CorePictureStartFrom(CommandLine());
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwapTest,
                         ::testing::Values("left", "side-by-side", "checkerboard",
                                           "anaglyph-dubois", "frame-sequential"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Hyphens are not accepted in a test's name, and in a GoogleTest filter
                           // one starts the list of tests to exclude, which would break the filter
                           // the child is started with. So "side-by-side" becomes "side_by_side".
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
