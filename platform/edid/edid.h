// The display's EDID read: the base block (maker, product, name, physical
// size, preferred timing, checksum), the CEA-861 extensions (video formats
// by VIC, native flags, the HDMI vendor block with its 3D fields, the HDMI
// Forum block) and what follows from them: the 3D formats the display
// takes, and the frame-packed mode made from an eye's CEA timing. Plain
// bytes in, facts out: no X, no SDL; the X11 folder reads the bytes from
// the output's EDID property. Uses no other folder of the layer.
//
// A block that is short, has a bad checksum, or an extension count that
// says more blocks than there are gives a problem naming the byte and the
// field; nothing is read past the bytes given, and what could be read is
// still used.
#ifndef STEREOTEST_PLATFORM_EDID_EDID_H
#define STEREOTEST_PLATFORM_EDID_EDID_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// A video timing, as a detailed timing descriptor or the CEA-861 table
// gives it. For an interlaced timing the vertical figures are a field's,
// height the frame's.
struct EdidTiming {
  long clockKhz = 0;
  int width = 0, hFront = 0, hSync = 0, hTotal = 0;
  int height = 0, vFront = 0, vSync = 0, vTotal = 0;
  bool interlaced = false;
  bool hsyncPositive = false, vsyncPositive = false;
  // Frames a second (fields a second when interlaced); 0 without totals.
  double Refresh() const;
};

// The HDMI 1.4 3D structures, by their 3D_Structure_X code (also the bit
// of 3D_Structure_ALL).
enum EdidStructure3d {
  kEdid3dFramePacking = 0,
  kEdid3dFieldAlternative = 1,
  kEdid3dLineAlternative = 2,
  kEdid3dSideBySideFull = 3,
  kEdid3dLDepth = 4,
  kEdid3dLDepthGraphics = 5,
  kEdid3dTopAndBottom = 6,
  kEdid3dSideBySideHalf = 8,
};

// One short video descriptor of a CEA-861 video data block.
struct EdidVideoFormat {
  int vic = 0;
  bool native = false;
};

// One 3D format the display takes: a 2D format (by VIC) in a structure.
struct EdidFormat3d {
  int vic = 0;
  int structure = 0;   // an EdidStructure3d
  int detail = -1;     // 3D_Detail_X, -1 when none was given
  std::string source;  // "mandatory", "3D_Structure_ALL", "3D_MASK", "3D_Structure_X"
};

struct Edid {
  size_t size = 0;      // the bytes given
  bool header = false;  // the base block's eight-byte header is there
  bool baseChecksum = false;
  int version = 0, revision = 0;
  std::string maker;  // three letters ("STT"); "" when not read
  int product = -1;   // the product code; -1 when not read
  uint32_t serial = 0;
  std::string name;  // the display product name descriptor; "" when none
  bool digital = false;
  int widthCm = 0, heightCm = 0;  // 0 when not given
  bool hasPreferred = false;
  EdidTiming preferred;
  int extensionsCounted = 0;  // byte 126
  int extensionsRead = 0;     // whole extension blocks present

  bool cea = false;  // a CEA-861 extension was read
  std::vector<EdidVideoFormat> videoFormats;
  bool hdmi = false;       // the HDMI vendor-specific data block (OUI 00-0C-03)
  int hdmiMaxTmdsMhz = 0;  // 0 when not given
  bool present3d = false;  // 3D_present
  int multi3d = 0;         // 3D_Multi_present
  bool hasStructureAll = false, hasMask = false;
  uint16_t structureAll = 0, mask = 0;
  std::vector<int> hdmiVics;
  std::vector<EdidFormat3d> formats3d;  // every format, the mandatory ones included
  bool hdmiForum = false;               // the HDMI Forum block (OUI C4-5D-D8)
  int hfVersion = 0;
  int hfMaxTmdsMhz = 0;  // Max_TMDS_Character_Rate; 0 when not above 340 MHz
  bool scdc = false;
  bool independentView = false, dualView = false, osdDisparity = false;

  // What was wrong, each naming the byte and the field ("byte 127 (the
  // base block's checksum): ..."); empty when the EDID is whole.
  std::vector<std::string> problems;
};

// Reads size bytes of an EDID.
Edid EdidParse(const unsigned char* bytes, size_t size);

// The CEA-861 timing of a VIC, or nullptr when the table does not hold it.
const EdidTiming* EdidCeaTiming(int vic);
// The HDMI frame-packed timing of an eye's progressive timing: both eyes
// in one frame, the right below the left after the eye's vertical blank
// (the active height is two eyes and a blank), the clock doubled so the
// rate stays the eye's.
EdidTiming EdidFramePacked(const EdidTiming& eye);
// The eye formats the display lists frame packing at that a packed mode
// can be made of (progressive, with a CEA timing), each once, in the order
// they are preferred: 1080p24, 720p60, 720p50, then the others in the
// EDID's order.
std::vector<const EdidTiming*> EdidPackableFormats(const Edid& edid);
// An eye format as --mode names it: "1920x1080@24".
std::string EdidModeValue(const EdidTiming& eye);
// "frame packing", "top-and-bottom", "side-by-side (half)", ...
std::string EdidStructureName(int structure);
// The display's 3D formats in one structure, by VIC, in the order listed.
std::vector<int> EdidVicsIn(const Edid& edid, int structure);

#endif
