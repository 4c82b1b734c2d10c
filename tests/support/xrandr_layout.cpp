#include "xrandr_layout.h"

#include "child_process.h"

namespace support {

std::string OutputGeometry(const std::string& output) {
  const std::string list = RunCommand("xrandr 2>/dev/null");
  const std::string head = "\n" + output + " connected ";
  size_t at = list.find(head);
  if (at == std::string::npos) return "";
  at += head.size();
  if (list.compare(at, 8, "primary ") == 0) at += 8;
  const size_t end = list.find_first_of(" \n", at);
  const std::string geometry = list.substr(at, end - at);
  return geometry.find('+') == std::string::npos ? "" : geometry;
}

std::string ScreenSize() {
  const std::string list = RunCommand("xrandr 2>/dev/null");
  const size_t at = list.find("current ");
  if (at == std::string::npos) return "";
  const size_t end = list.find(',', at);
  return list.substr(at + 8, end - at - 8);
}

bool WaitForGeometry(const std::string& output, const std::string& geometry, double seconds) {
  return PollUntil(
      seconds, [&] { return OutputGeometry(output) == geometry; }, 0.1);
}

void LightTwoOutputs(const std::string& place) {
  RunCommand(
      "xrandr --addmode DUMMY1 1024x768 2>/dev/null; xrandr --addmode DUMMY1 640x480 2>/dev/null; "
      "xrandr --output DUMMY0 --mode "
      "1024x768 --pos 0x0 --output DUMMY1 --mode 1024x768 " +
      place + " 2>&1; xrandr >/dev/null");
}

}  // namespace support
