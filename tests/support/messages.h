// The program's messages as a test reads them from its standard error:
// lines, the program's own among those of the libraries it loads, the one
// message Mesa causes on every frame, and the shape of a whole message.
// (Messages of code that runs in the test's own process: stderr_capture.h.)
#ifndef STEREOTEST_TESTS_SUPPORT_MESSAGES_H
#define STEREOTEST_TESTS_SUPPORT_MESSAGES_H

#include <string>
#include <vector>

namespace support {

// What starts each of the program's lines.
extern const char kMessagePrefix[];  // "stereotest: "

std::vector<std::string> Lines(const std::string& text);

// The first line of text that starts with prefix, or "".
std::string LineStartingWith(const std::string& text, const std::string& prefix);

// The lines that start with the program's name; libraries that the program
// loads may write lines of their own (libwayland, libxcb).
std::vector<std::string> OwnLines(const std::string& text);

// Mesa's message of every frame under emulation ("invalid enumerant"), or
// the count of its repeats that the program writes in its place.
bool IsFrameMessage(const std::string& line);

// Every line but the frame messages.
std::vector<std::string> UnexpectedLines(const std::string& text);

// The stereo doctor's text report (--doctor) as the lines it holds before
// it is wrapped at 80 columns: a line that starts with 4 spaces or more
// continues the one before it, and is joined to it with one space. A word
// broken across lines (one wider than the room) comes back with a space in it.
std::string DoctorUnwrapped(const std::string& report);

// The columns of the widest line of text (UTF-8 characters), and that line.
size_t WidestLine(const std::string& text, std::string* line = nullptr);

// The lines indented, one a line, for a failure message.
std::string Joined(const std::vector<std::string>& lines);

// Checks one line as DebugStr writes it: whole (at most 255 characters
// after the program's name, so never cut), ending with its full stop, with
// no control character in it.
void ExpectWholeMessage(const std::string& line);

// The self-check's lines (out, the program's standard output) of a run
// whose eyes are drawn right but presented wrongly: "left: ok", "right: ok"
// and a "presented: " line that starts with said and counts the pixels
// that differ.
void ExpectOnlyThePresentedCheckFails(const std::string& out, const std::string& said);

}  // namespace support

#endif
