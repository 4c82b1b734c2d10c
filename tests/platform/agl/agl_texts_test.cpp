// The context layer's error texts as the program reports them: a value from
// outside is escaped and cut, and every cause, with the longest and most
// hostile values that can reach it, fits the 255 characters of a message
// whole, ending with its full stop. No display is needed: the causes come
// from the formatters and from the steps that fail before SDL is asked.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agl.h"
#include "context/context.h"
#include "core/memory_limit.h"
#include "options/options.h"
#include "x11/x11.h"

namespace {

// One row of the table below. value reaches CoreShowValue through c_str(), so a row cannot hold a
// NUL byte: the text would end there.
struct ShowCase {
  const char* name;
  std::string value;
  std::string shown;
};

TEST(ShowValueTest, EscapesWhatCouldSteerTheTerminalAndCutsLongValues) {
  const std::string sixtyFour(64, 'a');
  // The three UTF-8 bytes of U+2026. They come on top of the 64 bytes kept, so a cut value can be
  // up to 67 bytes long.
  const std::string ellipsis = "\xE2\x80\xA6";
  // Both sides are compared as raw bytes: a doubled backslash in the third column is one shown
  // backslash. A literal is split where the next characters would be read as part of a hex escape,
  // as in \x9B followed by 31m.
  const std::vector<ShowCase> cases = {
      {"plain text stays", "side-by-side", "side-by-side"},
      {"empty stays empty", "", ""},
      {"an escape sequence", "\x1B[31mred", "\\x1B[31mred"},
      {"a newline cannot start a line", "a\nstereotest: b", "a\\x0Astereotest: b"},
      {"tab, carriage return and DEL", "\t\r\x7F", "\\x09\\x0D\\x7F"},
      {"the backslash itself", "a\\x41", "a\\x5Cx41"},
      {"UTF-8 stays as it is", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"a sequence cut short at the end", "a\xE2\x82", "a\\xE2\\x82"},
      {"a lead byte before ASCII", "\xC3(", "\\xC3("},
      {"an overlong '/'", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"Latin-1 bytes are not UTF-8", "caf\xE9", "caf\\xE9"},
      {"a C1 control (CSI)",
       "\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"the line separator", "a\xE2\x80\xA8z", "a\\xE2\\x80\\xA8z"},
      {"a right-to-left override",
       "\xE2\x80\xAE"
       "txt",
       "\\xE2\\x80\\xAEtxt"},
      {"exactly 64 bytes are kept whole", sixtyFour, sixtyFour},
      {"65 bytes are cut at 64", sixtyFour + "b", sixtyFour + ellipsis},
      {"a character is not split by the cut", std::string(63, 'a') + "\xC3\xA9",
       std::string(63, 'a') + ellipsis},
      {"an escape is not split by the cut", std::string(62, 'a') + "\x1B",
       std::string(62, 'a') + ellipsis},
      {"escapes count as the four characters they show", std::string(16, '\n') + "x",
       [] {
         // Sixteen newlines are shown as 16 * 4 = 64 bytes and fill the limit exactly, so the x
         // after them is the 65th and is replaced by the ellipsis. Counting the 17 input bytes
         // instead would cut nothing.
         std::string s;
         for (int i = 0; i < 16; ++i) s += "\\x0A";
         return s + "\xE2\x80\xA6";
       }()},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, CoreShowValue(c.value.c_str()));
  }
  // A null pointer gives the same empty text as an empty string.
  EXPECT_EQ("", CoreShowValue(nullptr));
}

// ---- Whole messages --------------------------------------------------------

// A value of every hostile kind and far longer than any message.
std::string Hostile() {
  // Each round adds 13 bytes: an escape sequence, a newline, a byte that is not UTF-8, a
  // backslash, a right-to-left override, a valid two-byte character and an x. The loop stops after
  // 31 rounds, at 403 bytes. One round is shown as 34 bytes, so a cut at 64 falls in the second
  // round and each kind is met before it.
  std::string value;
  while (value.size() < 400)
    value +=
        "\x1B[2J\n\xFF\\\xE2\x80\xAE\xC3\xA9"
        "x";
  return value;
}

// What the program would report for code with that cause: the text of
// aglErrorString, as aglDebugStr hands it to ReportError.
std::string Reported(GLenum code, const std::string& cause) {
  // The text is asked for only after aglGetError has fetched the code, so the cause has to outlast
  // that call. The result is a copy, which a later error cannot change. A wrong code is only an
  // EXPECT failure, because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  CoreRaiseError(code, cause);
  const GLenum pending = aglGetError();
  EXPECT_EQ(code, pending);
  return reinterpret_cast<const char*>(aglErrorString(pending));
}

// The checks shared by the message tests. What is passed has to be the finished text, after any
// escaping and cutting, since the limit is counted in its bytes.
void ExpectWhole(const std::string& text, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_LE(text.size(), 255u) << "too long for one message: " << text;
  // This has to be an ASSERT, as back() on an empty string is undefined. It leaves only this
  // helper; the calling test goes on with its next message.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ('.', text.back()) << "expected the full stop at the end of: " << text;
  // The loop variable is unsigned because plain char may be signed: the bytes of an ellipsis or an
  // accented letter would then be negative and fail the comparison.
  for (unsigned char c : text) EXPECT_GE(c, 0x20) << "a control character in: " << text;
  // Whatever the value held, nothing in the message starts a line or an
  // escape sequence, and only the one full stop ends it.
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  // The override's three bytes are all above 0x20, so the loop over control characters lets it
  // through and it needs a check of its own.
  EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
}

// An extension is one whole word of the list: a longer name that starts
// with it, or one that ends with it, is another extension.
TEST(ListHasWordTest, WholeWordsOnly) {
  struct Case {
    const char* list;
    const char* word;
    bool has;
  };
  // In the fourth row the longer name comes first and the word itself second: a search that gave
  // up at its first partial match would miss it. The sixth has a space after the last name, and a
  // null list counts as having no words.
  const Case cases[] = {
      {"GLX_EXT_swap_control GLX_OML_sync_control", "GLX_EXT_swap_control", true},
      {"GLX_EXT_swap_control GLX_OML_sync_control", "GLX_OML_sync_control", true},
      {"GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
      {"GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
      {"XGLX_EXT_swap_control", "GLX_EXT_swap_control", false},
      {"GL_A GL_MESA_framebuffer_flip_y ", "GL_MESA_framebuffer_flip_y", true},
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoreListHasWord(c.list, c.word), c.has)
        << "'" << (c.list ? c.list : "(null)") << "' and " << c.word;
}

// A list in a message: whole where it fits, else as many items as leave
// room for the count of the others, which always ends it whole.
TEST(JoinWithinTest, CutsAtAnItemAndCountsTheRest) {
  const std::vector<std::string> rates = {"160.00", "118.00", "117.00", "60.00", "59.95"};
  struct Case {
    size_t room;
    std::string joined;
  };
  // The whole list is 36 bytes, and the shortened forms are 34, 26 and 18. There is no form with
  // four items: with ', and 1 more' it would take 41 bytes, more than the whole list.
  const std::string all = "160.00, 118.00, 117.00, 60.00, 59.95";
  const std::string three = "160.00, 118.00, 117.00, and 2 more",
                    two = "160.00, 118.00, and 3 more", one = "160.00, and 4 more";
  // Each form is tried at exactly its own size and at one byte less, where the next shorter one
  // must take over. With room 35 the list no longer fits and three items (34) do; with room 33
  // only two items (26) do.
  const std::vector<Case> cases = {
      {all.size(), all},     {all.size() + 10, all},  {all.size() - 1, three},
      {three.size(), three}, {three.size() - 1, two}, {two.size(), two},
      {two.size() - 1, one}, {one.size(), one},       {one.size() - 1, "5 in all"},
      {0, "5 in all"},
  };
  for (const Case& c : cases) {
    const std::string got = CoreJoinWithin(rates, c.room);
    EXPECT_EQ(got, c.joined) << "room " << c.room;
    // The bare count is the last resort and is returned even when it does not fit, as with room 0,
    // so only the other forms are held to the room.
    if (got.find(" in all") == std::string::npos) {
      EXPECT_LE(got.size(), c.room) << got;
    }
  }
  // An empty list gives an empty text, not a count of zero, and a single item that fits exactly
  // stands without a count.
  EXPECT_EQ(CoreJoinWithin({}, 10), "");
  EXPECT_EQ(CoreJoinWithin({"59.95"}, 5), "59.95");
}

TEST(WholeMessagesTest, DisplayCausesFitWithTheLongestValues) {
  const std::string hostile = Hostile();
  struct Case {
    const char* name;
    XlibConnectionFacts facts;
  };
  std::vector<Case> cases;
  // Every text field is hostile whatever the answer is, so the test need not know which fields a
  // given cause quotes. A new answer has to be added to this list by hand to be covered.
  for (auto answer :
       {XlibConnectionFacts::kUnset, XlibConnectionFacts::kBadName, XlibConnectionFacts::kNoAnswer,
        XlibConnectionFacts::kUnreachable, XlibConnectionFacts::kNotX,
        XlibConnectionFacts::kRefused, XlibConnectionFacts::kAccepted}) {
    XlibConnectionFacts facts;
    facts.answer = answer;
    facts.display = hostile;
    facts.refusal = hostile;
    facts.address = hostile;
    facts.unreachable = hostile;
    // This is also what gives kAccepted a cause: the value is not a screen number. With a number
    // in range the text would be empty and the ASSERT below would fail.
    facts.screen = hostile;
    facts.screens = 255;
    cases.push_back({"a cause of the connection", facts});
  }
  // Only the answer and the display are set; the refusal keeps its default, so the message has to
  // end properly without quoting a reason.
  XlibConnectionFacts silent;
  silent.answer = XlibConnectionFacts::kRefused;
  silent.display = hostile;
  cases.push_back({"a refusal without a reason", silent});
  for (const Case& c : cases) {
    const std::string cause = X11ConnectionText(c.facts);
    ASSERT_FALSE(cause.empty()) << "answer " << c.facts.answer;
    ExpectWhole(Reported(AGL_BAD_CONNECTION, cause), c.name);
  }

  // The same facts are used twice, for one fault at a time: first no RGB visual, then an RGB
  // visual but no GLX. INT_MAX gives the depth its most digits, and no X visual class has a longer
  // name than StaticColor.
  XlibOpenGlFacts gl;
  gl.opened = true;
  gl.display = hostile;
  gl.depth = INT_MAX;
  gl.visualClass = "StaticColor";
  gl.rgbVisual = false;
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11OpenGlText(gl)), "no visual for RGB");
  gl.rgbVisual = true;
  gl.glx = false;
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11OpenGlText(gl)), "no GLX");
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11OutOfFilesText(LONG_MAX)), "out of files");
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11OutOfFilesText(-1)), "out of files, no limit");
  // The hostile part goes through CoreShowValue before it is joined, so it is already escaped and
  // cut to 64 bytes and an ellipsis. The numbers are the largest that one and two bytes can hold.
  const std::string xError = CoreShowValue(hostile.c_str()) + " in request 255.65535";
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11ErrorText(xError, true)), "X error, indirect");
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, X11ErrorText(xError, false)), "X error");
}

TEST(WholeMessagesTest, EachCauseSaysWhatToDo) {
  struct Case {
    const char* name;
    std::string cause;
    std::vector<const char*> says;
  };
  XlibConnectionFacts refused;
  refused.answer = XlibConnectionFacts::kRefused;
  refused.display = ":5";
  refused.refusal = "Authorization required, but no authorization protocol specified";
  XlibConnectionFacts screen;
  screen.answer = XlibConnectionFacts::kAccepted;
  screen.display = ":1.5";
  screen.screen = "5";
  screen.screens = 1;
  // Only the screen field changes; display still reads :1.5. The empty text expected below thus
  // shows that the verdict comes from screen and screens, not from parsing display again.
  XlibConnectionFacts fine = screen;
  fine.screen = "0";
  XlibConnectionFacts unreachable;
  unreachable.answer = XlibConnectionFacts::kUnreachable;
  unreachable.display = "127.0.0.1:50";
  // X display N listens on TCP port 6000 + N, so display 50 is port 6050. The message must name
  // the address that was tried, not the DISPLAY value.
  unreachable.address = "127.0.0.1 port 6050";
  unreachable.unreachable = "Connection refused";
  XlibConnectionFacts notX;
  notX.answer = XlibConnectionFacts::kNotX;
  notX.display = "127.0.0.1:51";
  XlibConnectionFacts unanswered;
  unanswered.answer = XlibConnectionFacts::kNoAnswer;
  unanswered.display = ":93";
  // rgbVisual is left at its default, and the message about the 8-bit visual is expected from
  // that. In noGlx below it is set, so that the missing GLX is what gets reported.
  XlibOpenGlFacts eightBit;
  eightBit.opened = true;
  eightBit.depth = 8;
  eightBit.visualClass = "PseudoColor";
  XlibOpenGlFacts noGlx;
  noGlx.opened = true;
  noGlx.rgbVisual = true;
  noGlx.display = ":2";
  // The parts are searched for one by one, so the wording between them may change freely. The
  // memory limit is passed in bytes but shown in the KiB that ulimit -v takes: 1500000 << 10 is
  // 1536000000 bytes, shown as 1500000.
  const std::vector<Case> cases = {
      {"refused",
       X11ConnectionText(refused),
       {"DISPLAY=:5 answered: Authorization required, but no authorization protocol specified",
        "XAUTHORITY", "xhost"}},
      {"no such screen",
       X11ConnectionText(screen),
       {"DISPLAY=:1.5 names screen 5", "has 1 screen,"}},
      {"no answer", X11ConnectionText(unanswered), {"no X server answered at DISPLAY=:93"}},
      {"unreachable",
       X11ConnectionText(unreachable),
       {"no X server could be reached at 127.0.0.1 port 6050 (Connection refused)"}},
      {"not X",
       X11ConnectionText(notX),
       {"DISPLAY=127.0.0.1:51 is not an X server", "does not speak the X protocol"}},
      {"memory", CoreMemoryLimitText(1500000ul << 10), {"ran out of memory", "ulimit -v 1500000"}},
      {"8-bit visual", X11OpenGlText(eightBit), {"8-bit PseudoColor", "640x480x24"}},
      {"no GLX", X11OpenGlText(noGlx), {"DISPLAY=:2 has no GLX", "-extension GLX"}},
      {"indirect",
       X11ErrorText("BadValue (x) in GLX request 3", true),
       {"X error BadValue (x) in GLX request 3", "LIBGL_ALWAYS_INDIRECT", "unset it"}},
      {"files", X11OutOfFilesText(5), {"only 5 files", "ulimit -n 5", "ulimit -n 1024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* part : c.says)
      EXPECT_NE(c.cause.find(part), std::string::npos)
          << "expected '" << part << "' in: " << c.cause;
  }
  // Facts that show nothing wrong name no cause, rather than a wrong one.
  EXPECT_EQ("", X11ConnectionText(fine));
  // With a display opened, an RGB visual and GLX there is nothing to report. The default facts
  // after it, where opened was never set, must not be taken for a display without GLX.
  XlibOpenGlFacts good = noGlx;
  good.glx = true;
  EXPECT_EQ("", X11OpenGlText(good));
  XlibOpenGlFacts unasked;
  EXPECT_EQ("", X11OpenGlText(unasked));
  EXPECT_EQ("", X11ErrorText("", true));
}

// The screen after the dot in DISPLAY, against the count of the server's
// screens: a decimal number below the count passes, and anything else is
// refused naming the count, whatever Xlib would have made of it.
TEST(WholeMessagesTest, ScreenNumbersOutOfRangeAreRefusedWithTheCount) {
  struct Case {
    const char* screen;
    int screens;
    const char* says;  // nullptr: in range
  };
  // The large numbers would pass if they wrapped round: 4294967296 is 2^32 and becomes 0 in 32
  // bits, 18446744073709551616 is 2^64 and becomes 0 in 64 bits. Leading zeros do not matter, so
  // 01 is screen 1 and is in range when there are 2. Signs, spaces, hex and an empty text are not
  // numbers.
  const Case cases[] = {
      {"0", 1, nullptr},
      {"000", 1, nullptr},
      {"1", 2, nullptr},
      {"01", 2, nullptr},
      {"1", 1, "names screen 1, but the X server there has 1 screen,"},
      {"2", 2, "names screen 2, but the X server there has 2 screens,"},
      {"2147483648", 1, "names screen 2147483648, but"},
      {"4294967296", 1, "names screen 4294967296, but"},
      {"18446744073709551616", 3,
       "names screen 18446744073709551616, but the X server there has 3"},
      {"0000000000001", 1, "names screen 0000000000001, but"},
      {"-1", 1, "names a screen that is no number: the X server there has 1 screen,"},
      {"-2147483648", 1, "names a screen that is no number"},
      {"+0", 1, "names a screen that is no number"},
      {" 0", 1, "names a screen that is no number"},
      {"0x1", 2, "names a screen that is no number"},
      {"", 1, "names a screen that is no number"},
      {"0.0", 1, "names a screen that is no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const std::string display = std::string(":7.") + c.screen;
    const std::string text = X11ScreenText(display, c.screen, c.screens);
    if (c.says == nullptr) {
      EXPECT_EQ("", text);
      continue;
    }
    // The space after the value makes sure the whole of it is quoted: without it, a longer value
    // that merely starts the same would match too.
    EXPECT_NE(text.find("DISPLAY=" + display + " "), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("numbered from 0"), std::string::npos) << text;
  }
  ExpectWhole(Reported(AGL_BAD_CONNECTION, X11ScreenText(":7." + Hostile(), Hostile(), 1)),
              "a hostile screen");
}

TEST(WholeMessagesTest, ObtainedContextCausesFit) {
  SdlGlRequest request;
  request.stereo = true;
  request.doubleBuffer = true;
  SdlGlObtained got;
  got.readable = true;
  got.doubleBuffer = true;
  got.stereo = true;
  // Zero colour bits are the only fault at first. They are put right before stereo is taken away,
  // so the second text can come only from the missing stereo.
  got.red = got.green = got.blue = 0;
  std::string why;
  ASSERT_FALSE(ContextCheckObtained(request, got, &why));
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, why), "too few bits");
  got.red = got.green = got.blue = 8;
  got.stereo = false;
  ASSERT_FALSE(ContextCheckObtained(request, got, &why));
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, why), "not stereo");
  got.readable = false;
  ASSERT_FALSE(ContextCheckObtained(request, got, &why));
  ExpectWhole(Reported(AGL_BAD_PIXELFMT, why), "unreadable");
}

// The causes of steps that fail before any display is asked for.
class FailingStepTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a hostile value cannot stay in the environment and make
  // later tests of this process fail.
  void TearDown() override {
    unsetenv("STEREO_EMULATION");
    unsetenv("STEREOTEST_CHECK");
  }
  // Expects the choice to fail and returns the text of its error. An empty vector stands for a
  // null attribute list, not for a list holding only AGL_NONE.
  std::string Choose(const std::vector<GLint>& attribs) {
    GDHandle device = GetMainDevice();
    EXPECT_EQ(aglChoosePixelFormat(&device, 1, attribs.empty() ? nullptr : attribs.data()),
              nullptr);
    const GLenum code = aglGetError();
    EXPECT_NE(AGL_NO_ERROR, code);
    return reinterpret_cast<const char*>(aglErrorString(code));
  }
};

TEST_F(FailingStepTest, CausesFitWithHostileValues) {
  const std::string hostile = Hostile();
  // A complete list with nothing wrong in it, so that the environment variable set below is what
  // makes the choice fail.
  const std::vector<GLint> program = {AGL_RGBA,   AGL_DOUBLEBUFFER, AGL_ACCELERATED,
                                      AGL_STEREO, AGL_FULLSCREEN,   AGL_PIXEL_SIZE,
                                      32,         AGL_NONE};

  setenv("STEREO_EMULATION", hostile.c_str(), 1);
  std::string text = Choose(program);
  ExpectWhole(text, "STEREO_EMULATION");
  EXPECT_NE(text.find("stereotest --help and man stereotest list the outputs"), std::string::npos)
      << "where the outputs are listed pushed out: " << text;
  // Has to be cleared before STEREOTEST_CHECK is set, or the next text could still be the one
  // about the emulation.
  unsetenv("STEREO_EMULATION");

  setenv("STEREOTEST_CHECK", hostile.c_str(), 1);
  text = Choose(program);
  ExpectWhole(text, "STEREOTEST_CHECK");
  EXPECT_NE(text.find("999999999"), std::string::npos) << "the range pushed out: " << text;
  unsetenv("STEREOTEST_CHECK");

  ExpectWhole(Choose({}), "no attribute list");
  // INT_MIN is the longest an int gets in decimal, 11 characters with its sign. It is used first
  // as the value of a known attribute, then as an attribute itself.
  ExpectWhole(Choose({AGL_RGBA, AGL_PIXEL_SIZE, INT_MIN, AGL_NONE}), "pixel size");
  ExpectWhole(Choose({AGL_RGBA, INT_MIN, AGL_NONE}), "unknown attribute");
  ExpectWhole(Choose({AGL_DOUBLEBUFFER, AGL_NONE}), "no RGBA");
}

TEST(FailingCallTest, CausesOfCallsWithoutAContextFit) {
  struct Case {
    const char* name;
    void (*call)();
  };
  // Lambdas that capture nothing convert to the plain function pointers of Case. Each call gets a
  // null handle, and the numbers are at their extremes in case a message quotes them.
  const Case cases[] = {
      {"aglCreateContext", [] { aglCreateContext(nullptr, nullptr); }},
      {"aglDestroyContext", [] { aglDestroyContext(nullptr); }},
      {"aglSetFullScreen", [] { aglSetFullScreen(nullptr, INT_MAX, INT_MAX, INT_MAX, INT_MAX); }},
      {"aglSetDrawable", [] { aglSetDrawable(nullptr, nullptr); }},
      {"aglUpdateContext", [] { aglUpdateContext(nullptr); }},
      {"aglSwapBuffers", [] { aglSwapBuffers(nullptr); }},
      {"aglUseFont", [] { aglUseFont(nullptr, INT_MAX, 0, INT_MAX, INT_MIN, INT_MIN, INT_MIN); }},
  };
  for (const Case& c : cases) {
    c.call();
    // Fetched straight after the call, so the code and its text belong to this case and not to the
    // one before.
    const GLenum code = aglGetError();
    ASSERT_NE(AGL_NO_ERROR, code) << c.name;
    ExpectWhole(reinterpret_cast<const char*>(aglErrorString(code)), c.name);
  }
}

}  // namespace
