// The doctor's lines on what each output's display takes, from its EDID
// (x11_doctor_edid.cpp): its name and size, whether it is HDMI, the 3D
// formats it accepts with the command that shows each, or why none. Only
// the doctor's files and its tests include this.
#ifndef STEREOTEST_PLATFORM_DOCTOR_DOCTOR_EDID_H
#define STEREOTEST_PLATFORM_DOCTOR_DOCTOR_EDID_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "edid/edid.h"
#include "x11/x11_outputs.h"

// One 3D structure the display takes, and how the program shows it.
struct DoctorFormat3d {
  int structure = 0;      // an EdidStructure3d
  std::string name;       // "frame packing"
  std::string formats;    // "1920x1080 at 24 Hz, 1280x720 at 60 and 50 Hz"
  std::vector<int> vics;  // in that order
  std::string output;     // the --output that shows it; "" when none does
  std::string mode;       // the --mode it needs ("1920x1080"); "" when none
  bool menu = false;      // the display's own 3D menu must be set to it
  std::string command;    // "stereotest --screen=HDMI-1 --output=frame-packing"
  // Frame packing at more than one format a packed mode can be made of:
  // the command for each, in the order the program prefers them
  // ("... --output=frame-packing --mode=1280x720@60"); else none.
  std::vector<std::string> formatCommands;
  std::vector<std::string> formatNames;  // the same formats: "1280x720 at 60 Hz"
};

// The display's 3D structures, frame packing, top-and-bottom and
// side-by-side (half) first.
std::vector<DoctorFormat3d> DoctorFormats3d(const std::string& output, const Edid& edid);
// Why the output's display takes no 3D ("no EDID", "EDID unreadable: ...",
// ...); "" when it takes some.
std::string DoctorWhyNo3d(const X11Output& out, const Edid& edid);
// The text's lines for one output (each begins with two spaces and ends
// in a new line).
std::string DoctorDisplayText(const X11Output& out);
// The same facts as JSON.
nlohmann::json DoctorDisplayJson(const X11Output& out);
// The advice an output's 3D display gives; "" when it lists no 3D.
std::string DoctorDisplayAdvice(const X11Output& out);

#endif
