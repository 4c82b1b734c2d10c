#include "messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace support {

const char kMessagePrefix[] = "stereotest: ";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  for (const std::string& line : Lines(text))
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return "";
}

std::string DoctorUnwrapped(const std::string& report) {
  std::string text;
  for (const std::string& line : Lines(report)) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && start >= 4 && !text.empty()) {
      text.back() = ' ';
      text += line.substr(start) + "\n";
    } else {
      text += line + "\n";
    }
  }
  return text;
}

size_t WidestLine(const std::string& text, std::string* widest) {
  size_t most = 0;
  for (const std::string& line : Lines(text)) {
    size_t columns = 0;
    for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (columns > most) {
      most = columns;
      if (widest) *widest = line;
    }
  }
  return most;
}

std::vector<std::string> OwnLines(const std::string& text) {
  std::vector<std::string> own;
  for (const std::string& line : Lines(text))
    if (line.compare(0, sizeof kMessagePrefix - 1, kMessagePrefix) == 0) own.push_back(line);
  return own;
}

bool IsFrameMessage(const std::string& line) {
  if (line == "stereotest: invalid enumerant") return true;
  unsigned long count = 0;
  int end = 0;
  return std::sscanf(line.c_str(), "stereotest: last message repeated %lu times%n", &count, &end) ==
             1 &&
         end == static_cast<int>(line.size());
}

std::vector<std::string> UnexpectedLines(const std::string& text) {
  std::vector<std::string> unexpected;
  for (const std::string& line : Lines(text))
    if (!IsFrameMessage(line)) unexpected.push_back(line);
  return unexpected;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

void ExpectWholeMessage(const std::string& line) {
  const std::string message = line.substr(sizeof kMessagePrefix - 1);
  EXPECT_LE(message.size(), 255u) << "longer than a message can be: " << message;
  EXPECT_TRUE(!message.empty() && message.back() == '.')
      << "expected the cause to end with its full stop: " << message;
  for (unsigned char c : message) EXPECT_GE(c, 0x20) << "a control character in: " << message;
}

void ExpectOnlyThePresentedCheckFails(const std::string& out, const std::string& said) {
  EXPECT_EQ(LineStartingWith(out, "left: "), "left: ok") << out;
  EXPECT_EQ(LineStartingWith(out, "right: "), "right: ok") << out;
  const std::string line = LineStartingWith(out, "presented: ");
  EXPECT_EQ(line.compare(0, said.size(), said), 0)
      << "expected the line to start '" << said << "', got '" << line << "'";
  EXPECT_NE(line.find(" pixels differ"), std::string::npos) << line;
}

}  // namespace support
