// Reading an EDID (edid.h). Every byte is fetched through one bounded
// reader, so a short property can give problems but never a read past its
// end; each field's offset is written once, in the table of fields below
// or at the one place that reads it.
#include "edid/edid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Base and extension blocks have the same length, so extension n starts at n * 128.
const size_t kBlock = 128;

// The base block's fields: offset, length and the name a problem gives.
struct Field {
  size_t offset;
  size_t length;
  const char* name;
};
const Field kHeader = {0, 8, "the header"};
const Field kMaker = {8, 2, "the manufacturer ID"};
const Field kProduct = {10, 2, "the product code"};
const Field kSerial = {12, 4, "the serial number"};
const Field kVersion = {18, 2, "the EDID version"};
const Field kInput = {20, 1, "the video input definition"};
const Field kSize = {21, 2, "the screen size"};
// Four descriptors of 18 bytes each, at offsets 54, 72, 90 and 108.
const Field kDescriptors = {54, 72, "the descriptors"};
const Field kExtensions = {126, 1, "the extension count"};
const Field kChecksum = {127, 1, "the checksum"};

// The CEA-861 timings of the VICs the 3D formats and the packed modes use
// (and the other common ones): width, front porch, sync, total; the same
// vertically (a field's when interlaced).
struct CeaRow {
  int vic;
  EdidTiming timing;
};
// Totals include the active part and the blanking, and one flag sets both sync polarities. VIC 32
// has 74250 kHz over 2750 by 1125, which is 24 Hz. For interlaced VIC 5 the height is the frame's
// 1080 but the total is a field's 562, so the rate comes out as 60 fields.
constexpr EdidTiming Cea(long khz, int w, int hf, int hs, int ht, int h, int vf, int vs, int vt,
                         bool i, bool positive) {
  EdidTiming t;
  t.clockKhz = khz;
  t.width = w, t.hFront = hf, t.hSync = hs, t.hTotal = ht;
  t.height = h, t.vFront = vf, t.vSync = vs, t.vTotal = vt;
  t.interlaced = i;
  t.hsyncPositive = t.vsyncPositive = positive;
  return t;
}
// Constant-initialised: the doctor reads it before the application's main.
constexpr CeaRow kCea[] = {
    {1, Cea(25175, 640, 16, 96, 800, 480, 10, 2, 525, false, false)},
    {2, Cea(27000, 720, 16, 62, 858, 480, 9, 6, 525, false, false)},
    {3, Cea(27000, 720, 16, 62, 858, 480, 9, 6, 525, false, false)},
    {4, Cea(74250, 1280, 110, 40, 1650, 720, 5, 5, 750, false, true)},
    {5, Cea(74250, 1920, 88, 44, 2200, 1080, 2, 5, 562, true, true)},
    {16, Cea(148500, 1920, 88, 44, 2200, 1080, 4, 5, 1125, false, true)},
    {17, Cea(27000, 720, 12, 64, 864, 576, 5, 5, 625, false, false)},
    {18, Cea(27000, 720, 12, 64, 864, 576, 5, 5, 625, false, false)},
    {19, Cea(74250, 1280, 440, 40, 1980, 720, 5, 5, 750, false, true)},
    {20, Cea(74250, 1920, 528, 44, 2640, 1080, 2, 5, 562, true, true)},
    {31, Cea(148500, 1920, 528, 44, 2640, 1080, 4, 5, 1125, false, true)},
    {32, Cea(74250, 1920, 638, 44, 2750, 1080, 4, 5, 1125, false, true)},
    {33, Cea(74250, 1920, 528, 44, 2640, 1080, 4, 5, 1125, false, true)},
    {34, Cea(74250, 1920, 88, 44, 2200, 1080, 4, 5, 1125, false, true)},
    {60, Cea(59400, 1280, 1760, 40, 3300, 720, 5, 5, 750, false, true)},
    {61, Cea(74250, 1280, 2420, 40, 3960, 720, 5, 5, 750, false, true)},
    {62, Cea(74250, 1280, 1760, 40, 3300, 720, 5, 5, 750, false, true)},
    {63, Cea(297000, 1920, 88, 44, 2200, 1080, 4, 5, 1125, false, true)},
    {64, Cea(297000, 1920, 528, 44, 2640, 1080, 4, 5, 1125, false, true)},
};

// The formats HDMI 1.4 makes mandatory for a display with 3D_present, each
// where the display lists its 2D format.
struct Mandatory {
  int vic;
  int structure;
};
// Read walks these rows after the extensions. A display with 3D_present that lists VICs 4 and 16
// gains frame packing and top-and-bottom at VIC 4, and nothing from this table at 16.
const Mandatory kMandatory[] = {
    {32, kEdid3dFramePacking},  {32, kEdid3dTopAndBottom},   {4, kEdid3dFramePacking},
    {4, kEdid3dTopAndBottom},   {19, kEdid3dFramePacking},   {19, kEdid3dTopAndBottom},
    {5, kEdid3dSideBySideHalf}, {20, kEdid3dSideBySideHalf},
};

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// The bytes, read only within their end.
class Bytes {
 public:
  // Keeps the pointer without copying, so the caller's buffer must outlive this object.
  Bytes(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  size_t Size() const { return size_; }
  bool Has(size_t offset, size_t length) const {
    // Written as a subtraction because offset + length could wrap around; the first test keeps
    // size_ - offset from going below zero.
    return offset <= size_ && length <= size_ - offset;
  }
  // A byte past the end reads as 0, which looks the same as a real 0. Where the difference
  // matters, callers test Has or a length first.
  unsigned At(size_t offset) const { return offset < size_ ? bytes_[offset] : 0u; }

 private:
  const unsigned char* bytes_;
  size_t size_;
};

// Read adds its findings to e_ and cutShort_, so a Reader serves for one Read only; EdidParse
// makes a fresh one per call.
class Reader {
 public:
  Reader(const unsigned char* bytes, size_t size) : b_(bytes, size) {}
  Edid Read();

 private:
  void Problem(size_t byte, const std::string& field, const std::string& what) {
    e_.problems.push_back("byte " + std::to_string(byte) + " (" + field + "): " + what);
  }
  // Whether the base block's field is there; a problem when it is not.
  bool Field(const ::Field& f) {
    if (b_.Has(f.offset, f.length)) return true;
    // Only the first missing field is reported. Read asks for the fields by rising offset, so with
    // 20 bytes the video input definition at byte 20 is named and the later ones fail silently.
    if (!cutShort_)
      Problem(b_.Size(), f.name,
              "missing: the EDID ends after " + std::to_string(b_.Size()) +
                  " bytes, the base block is 128");
    cutShort_ = true;
    return false;
  }
  bool Checksum(size_t block, const std::string& which);
  EdidTiming Detailed(size_t at) const;
  void Descriptors();
  void Extension(size_t block);
  void DataBlocks(size_t block, size_t end);
  void VendorHdmi(size_t at, size_t length);
  void VendorHdmiForum(size_t at, size_t length);
  void Add3d(int vic, int structure, int detail, const char* source);

  Bytes b_;
  Edid e_;
  bool cutShort_ = false;  // the base block's end was already told
};

Edid Reader::Read() {
  e_.size = b_.Size();
  // Told apart here so that the problem says empty rather than cut short.
  if (b_.Size() == 0) {
    Problem(0, kHeader.name, "missing: the EDID is empty");
    return e_;
  }
  if (Field(kHeader)) {
    static const unsigned kMagic[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    e_.header = true;
    for (size_t i = 0; i < 8; ++i) {
      if (b_.At(i) == kMagic[i]) continue;
      // A wrong header byte ends the parse, since none of the offsets below would mean anything.
      // Fewer than 8 bytes also leaves header false, but through Field.
      e_.header = false;
      Problem(i, kHeader.name, Hex(b_.At(i)) + ", not " + Hex(kMagic[i]) + ": not an EDID");
      return e_;
    }
  }
  if (Field(kMaker)) {
    // The ID is big-endian, unlike the product code and serial below, with three 5-bit letters
    // where 1 is A. Bytes 0x4e 0x94 give 19, 20, 20, which is "STT". Values outside 1 to 26 become
    // a question mark.
    const unsigned id = b_.At(8) << 8 | b_.At(9);
    for (int shift = 10; shift >= 0; shift -= 5) {
      const unsigned letter = id >> shift & 0x1f;
      e_.maker += letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?';
    }
  }
  // Low byte first: 0x34 0x12 gives 0x1234, or 4660.
  if (Field(kProduct)) e_.product = static_cast<int>(b_.At(10) | b_.At(11) << 8);
  if (Field(kSerial))
    e_.serial = static_cast<uint32_t>(b_.At(12) | b_.At(13) << 8 | b_.At(14) << 16) |
                static_cast<uint32_t>(b_.At(15)) << 24;
  if (Field(kVersion)) {
    e_.version = static_cast<int>(b_.At(18));
    e_.revision = static_cast<int>(b_.At(19));
  }
  if (Field(kInput)) e_.digital = (b_.At(20) & 0x80) != 0;
  if (Field(kSize)) {
    e_.widthCm = static_cast<int>(b_.At(21));
    e_.heightCm = static_cast<int>(b_.At(22));
  }
  if (Field(kDescriptors)) Descriptors();
  // Without the count no extension can be located, so the parse ends with the base fields read so
  // far.
  if (!Field(kExtensions)) return e_;
  e_.extensionsCounted = static_cast<int>(b_.At(126));
  if (Field(kChecksum)) e_.baseChecksum = Checksum(0, "the base block's checksum");
  // The test guards the subtraction: 127 bytes reach this point, and 0 - 1 would wrap to a huge
  // count.
  const size_t blocks = b_.Size() >= kBlock ? b_.Size() / kBlock - 1 : 0;
  // Rounds up, so 200 bytes give 0 whole blocks but 1 started. A count of 1 is then left for
  // Extension to report as cut short, while a count of 2 is reported here.
  const size_t started = (b_.Size() + kBlock - 1) / kBlock - 1;  // a cut one included
  const size_t counted = static_cast<size_t>(e_.extensionsCounted);
  // A block cut short is told where it ends (Extension).
  if (counted > started) {
    Problem(kExtensions.offset, kExtensions.name,
            "says " + std::to_string(counted) + " extension block" + (counted == 1 ? "" : "s") +
                ", the EDID's " + std::to_string(b_.Size()) + " bytes hold " +
                std::to_string(blocks) + " whole");
  }
  // Bytes beyond the counted blocks are ignored.
  e_.extensionsRead = static_cast<int>(std::min(blocks, counted));
  // A block cut short is still read as far as it goes.
  for (size_t block = 1; block <= counted && block * kBlock < b_.Size(); ++block)
    Extension(block * kBlock);
  // Must follow the extensions, because it needs both the 3D_present flag and the video formats.
  // Add3d keeps the first entry of a pair, so a format the display listed itself keeps its own
  // source and detail.
  for (const Mandatory& m : kMandatory) {
    if (!e_.present3d) break;
    for (const EdidVideoFormat& f : e_.videoFormats)
      if (f.vic == m.vic) {
        Add3d(m.vic, m.structure, -1, "mandatory");
        break;
      }
  }
  return e_;
}

// A block is valid when its 128 bytes sum to a multiple of 256. Call it only for a block that is
// fully there, since missing bytes would count as 0. A mismatch is recorded but does not stop the
// reading.
bool Reader::Checksum(size_t block, const std::string& which) {
  unsigned sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum += b_.At(block + i);
  if (sum % 256 == 0) return true;
  Problem(block + 127, which,
          Hex(b_.At(block + 127)) + " makes the block sum to " + Hex(sum % 256) + ", not 0x00");
  return false;
}

// at is the descriptor's first byte, and its 18 bytes must be present; Read ensures that by
// testing the whole descriptor area before calling Descriptors.
EdidTiming Reader::Detailed(size_t at) const {
  EdidTiming t;
  auto B = [&](size_t i) { return static_cast<int>(b_.At(at + i)); };
  // The clock is stored in units of 10 kHz, so 7425 becomes 74250 kHz.
  t.clockKhz = static_cast<long>(B(0) | B(1) << 8) * 10;
  // Active and blank sizes are 12 bits: a low byte plus half of a shared byte. 0x80 with an upper
  // half of 7 gives 0x780, or 1920.
  t.width = B(2) | (B(4) >> 4) << 8;
  const int hBlank = B(3) | (B(4) & 0x0f) << 8;
  t.height = B(5) | (B(7) >> 4) << 8;
  const int vBlank = B(6) | (B(7) & 0x0f) << 8;
  // Byte 11 holds the top two bits of four values: horizontal front porch and sync in its upper
  // half, the vertical pair in its lower half.
  t.hFront = B(8) | (B(11) >> 6) << 8;
  t.hSync = B(9) | (B(11) >> 4 & 3) << 8;
  t.vFront = B(10) >> 4 | (B(11) >> 2 & 3) << 4;
  t.vSync = (B(10) & 0x0f) | (B(11) & 3) << 4;
  t.hTotal = t.width + hBlank;
  t.vTotal = t.height + vBlank;
  t.interlaced = (B(17) & 0x80) != 0;
  // Doubled only after vTotal is taken, which must stay a field's figure. A field of 540 lines
  // with 22 blank gives height 1080 and vTotal 562.
  if (t.interlaced) t.height *= 2;
  // Digital separate sync carries both polarities; other kinds, none read.
  if ((B(17) & 0x18) == 0x18) {
    t.vsyncPositive = (B(17) & 0x04) != 0;
    t.hsyncPositive = (B(17) & 0x02) != 0;
  }
  return t;
}

void Reader::Descriptors() {
  for (size_t at = kDescriptors.offset; at < kDescriptors.offset + kDescriptors.length; at += 18) {
    // The first two bytes are a timing's pixel clock, so a nonzero value marks a detailed timing
    // and zero marks a text or other descriptor. Only a timing in the first slot counts as
    // preferred.
    if (b_.At(at) != 0 || b_.At(at + 1) != 0) {
      if (!e_.hasPreferred && at == kDescriptors.offset) {
        e_.hasPreferred = true;
        e_.preferred = Detailed(at);
      }
      continue;
    }
    if (b_.At(at + 3) != 0xfc) continue;
    std::string name;
    // The name ends at a line feed or after 13 characters. Bytes outside printable ASCII become
    // question marks, so the name can be printed as it is.
    for (size_t i = 5; i < 18 && b_.At(at + i) != 0x0a; ++i) {
      const unsigned c = b_.At(at + i);
      name += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A later name descriptor replaces an earlier one.
    e_.name = name;
  }
}

void Reader::Extension(size_t block) {
  const std::string where = "extension block " + std::to_string(block / kBlock);
  const size_t end = std::min(block + kBlock, b_.Size());
  if (end < block + kBlock)
    Problem(end, where,
            "cut short: the EDID ends " + std::to_string(block + kBlock - end) +
                " bytes before the block's end");
  else
    Checksum(block, where + "'s checksum");
  // Comes after the length and checksum tests so that those problems are reported for other kinds
  // of extension too.
  if (b_.At(block) != 0x02) return;  // only CEA-861 extensions are read
  e_.cea = true;
  if (!b_.Has(block + 2, 1)) return;
  // Offset within the block where the detailed timings begin, which is also where the data blocks
  // end. The data blocks start at byte 4, so 4 means there are none.
  const size_t d = b_.At(block + 2);
  if (d == 0) return;  // no data blocks and no detailed timings
  if (d < 4 || d > 127) {
    Problem(block + 2, where + "'s detailed timings' offset",
            std::to_string(d) + " lies outside the block's bytes 4 to 127");
    return;
  }
  // The smaller bound applies when the block is cut short, so that absent bytes are not read as
  // data blocks.
  DataBlocks(block, std::min(block + d, end));
}

void Reader::DataBlocks(size_t block, size_t end) {
  for (size_t at = block + 4; at < end;) {
    // The header byte packs the tag in the top 3 bits and the payload length in the low 5: 0x43 is
    // a video block (tag 2) of 3 bytes.
    const unsigned header = b_.At(at);
    const unsigned tag = header >> 5;
    const size_t length = header & 0x1f;
    // A wrong length leaves no way to find the next header, so the walk stops; blocks already read
    // are kept.
    if (at + 1 + length > end) {
      Problem(at, "a data block's length (tag " + std::to_string(tag) + ")",
              std::to_string(length) + " bytes run past the data blocks' end at byte " +
                  std::to_string(end));
      return;
    }
    const size_t body = at + 1;
    if (tag == 2) {
      for (size_t i = 0; i < length; ++i) {
        const unsigned svd = b_.At(body + i);
        EdidVideoFormat f;
        // Values 129 to 192 are VICs 1 to 64 with the native bit set: 144 is VIC 16, native. Above
        // 192 the whole byte is the VIC.
        f.native = svd >= 129 && svd <= 192;
        f.vic = static_cast<int>(f.native ? svd & 0x7f : svd);
        if (f.vic != 0 && f.vic != 128 && f.vic < 254) e_.videoFormats.push_back(f);
      }
    } else if (tag == 3 && length >= 3) {
      // The identifier is stored low byte first, so 03 0c 00 in the block reads as 0x000c03.
      const unsigned oui = b_.At(body) | b_.At(body + 1) << 8 | b_.At(body + 2) << 16;
      if (oui == 0x000c03) VendorHdmi(body, length);
      if (oui == 0xc45dd8) VendorHdmiForum(body, length);
    } else if (tag == 7 && length >= 1 && b_.At(body) == 0x79) {
      // The HDMI Forum's sink capability block: its fields from the
      // vendor block's version byte on, after two bytes.
      VendorHdmiForum(body - 2, length + 2);
    }
    // Moves on by at least the header byte, so an empty data block cannot stall the loop.
    at = body + length;
  }
}

// Keeps formats3d free of duplicate VIC and structure pairs. The first caller wins: a repeat is
// dropped together with its detail and source.
void Reader::Add3d(int vic, int structure, int detail, const char* source) {
  for (const EdidFormat3d& f : e_.formats3d)
    if (f.vic == vic && f.structure == structure) return;
  EdidFormat3d f;
  f.vic = vic;
  f.structure = structure;
  f.detail = detail;
  f.source = source;
  e_.formats3d.push_back(f);
}

// The HDMI vendor-specific data block: at is its first payload byte (the
// OUI's), length the payload's. Bytes 3-4 the physical address, 5 the deep
// colour flags, 6 the TMDS clock, 7 the flags of the optional fields that
// follow, then the latencies, then the HDMI video fields.
void Reader::VendorHdmi(size_t at, size_t length) {
  e_.hdmi = true;
  const std::string field = "the HDMI vendor block's ";
  // Stored in units of 5 MHz, so 60 means 300 MHz.
  if (length >= 7) e_.hdmiMaxTmdsMhz = static_cast<int>(b_.At(at + 6) * 5);
  if (length < 8) return;
  const unsigned flags = b_.At(at + 7);
  // Offset within the payload of the next unread field. Each optional field moves it on: flags of
  // 0xa0 put the HDMI video fields at byte 10.
  size_t i = 8;
  if (flags & 0x80) i += 2;     // video and audio latency
  if (flags & 0x40) i += 2;     // interlaced video and audio latency
  if (!(flags & 0x20)) return;  // HDMI_Video_present
  // Two bytes are needed, the 3D flags and the length byte. The problem names at - 1, the data
  // block's header, because that is where the length is stored.
  if (i + 2 > length) {
    Problem(at - 1, field + "length",
            std::to_string(length) +
                " bytes end before the HDMI video fields that HDMI_Video_present"
                " announces at byte " +
                std::to_string(at + i));
    return;
  }
  const unsigned video = b_.At(at + i);
  e_.present3d = (video & 0x80) != 0;
  e_.multi3d = static_cast<int>(video >> 5 & 3);
  const unsigned lengths = b_.At(at + i + 1);
  // One byte holds both lengths: 0x45 means 2 bytes of HDMI VICs followed by 5 bytes of 3D data.
  const size_t vicLength = lengths >> 5;
  const size_t length3d = lengths & 0x1f;
  i += 2;
  // i has already passed the length byte, so the problem points back one byte to it.
  if (i + vicLength + length3d > length) {
    Problem(at + i - 1, field + "HDMI_VIC_LEN and HDMI_3D_LEN",
            std::to_string(vicLength) + " and " + std::to_string(length3d) +
                " bytes run past the block's end at byte " + std::to_string(at + length));
    return;
  }
  for (size_t v = 0; v < vicLength; ++v) e_.hdmiVics.push_back(static_cast<int>(b_.At(at + i + v)));
  i += vicLength;
  const size_t end3d = i + length3d;
  // The mask has 16 bits, so only the first 16 listed formats can be addressed by it.
  const size_t listed = std::min<size_t>(e_.videoFormats.size(), 16);
  // Value 1 brings a structure field for the listed formats, and value 2 adds a mask that selects
  // among them. Other values bring neither, and the bytes go straight to the entry loop below.
  if (e_.multi3d == 1 || e_.multi3d == 2) {
    if (i + 2 > end3d) {
      Problem(at + i, field + "3D_Structure_ALL", "missing: HDMI_3D_LEN ends before it");
      return;
    }
    e_.hasStructureAll = true;
    e_.structureAll = static_cast<uint16_t>(b_.At(at + i) << 8 | b_.At(at + i + 1));
    i += 2;
    // Without a mask, every one of the first 16 formats takes the structures.
    uint16_t mask = 0xffff;
    if (e_.multi3d == 2) {
      if (i + 2 > end3d) {
        Problem(at + i, field + "3D_MASK", "missing: HDMI_3D_LEN ends before it");
        return;
      }
      e_.hasMask = true;
      e_.mask = mask = static_cast<uint16_t>(b_.At(at + i) << 8 | b_.At(at + i + 1));
      i += 2;
    }
    for (size_t v = 0; v < listed; ++v) {
      // Bit 0 stands for the first listed format, so with VICs 16 and 4 a mask of 0x0002 selects
      // only VIC 4. The structure field works alike by code: 0x0041 is frame packing (0) and
      // top-and-bottom (6).
      if (!(mask >> v & 1)) continue;
      for (int s = 0; s < 16; ++s)
        if (e_.structureAll >> s & 1)
          Add3d(e_.videoFormats[v].vic, s, -1, e_.multi3d == 2 ? "3D_MASK" : "3D_Structure_ALL");
    }
  }
  while (i < end3d) {
    // The upper half is a position in videoFormats, counted from 0, and the lower half a structure
    // code. Codes from 8 up have a second byte with the detail in its upper half: 0x28 0x10 is the
    // third format, side-by-side (half), detail 1.
    const unsigned entry = b_.At(at + i);
    const size_t order = entry >> 4;
    const int structure = static_cast<int>(entry & 0x0f);
    int detail = -1;
    if (structure >= 8) {
      // The second byte must lie inside the 3D data, or the detail would be taken from whatever
      // follows. Formats added before this point remain.
      if (i + 1 >= end3d) {
        Problem(at + i, field + "3D_Detail_X",
                "missing: 3D_Structure_X " + std::to_string(structure) +
                    " needs it and HDMI_3D_LEN ends first");
        return;
      }
      detail = static_cast<int>(b_.At(at + i + 1) >> 4);
    }
    if (order >= e_.videoFormats.size())
      Problem(at + i, field + "2D_VIC_order_X",
              std::to_string(order) +
                  " names a video format the video data block does not list (it"
                  " lists " +
                  std::to_string(e_.videoFormats.size()) + ")");
    else
      Add3d(e_.videoFormats[order].vic, structure, detail, "3D_Structure_X");
    // Uses the same test as the detail above, and also runs after a bad position, so the following
    // entries stay aligned.
    i += structure >= 8 ? 2 : 1;
  }
}

// The HDMI Forum's block: at its OUI, then the version, the TMDS character
// rate and the flags.
void Reader::VendorHdmiForum(size_t at, size_t length) {
  e_.hdmiForum = true;
  // The length tests let a short block give the fields it has; the others keep their defaults.
  if (length >= 4) e_.hfVersion = static_cast<int>(b_.At(at + 3));
  if (length >= 5) e_.hfMaxTmdsMhz = static_cast<int>(b_.At(at + 4) * 5);
  if (length >= 6) {
    const unsigned flags = b_.At(at + 5);
    e_.scdc = (flags & 0x80) != 0;
    e_.osdDisparity = (flags & 0x04) != 0;
    e_.dualView = (flags & 0x02) != 0;
    e_.independentView = (flags & 0x01) != 0;
  }
}

}  // namespace

// Example: VIC 1 is 25175 kHz over 800 by 525, or 59.94. The zero test covers a default timing and
// avoids dividing by zero.
double EdidTiming::Refresh() const {
  if (hTotal <= 0 || vTotal <= 0) return 0;
  return static_cast<double>(clockKhz) * 1000.0 / (static_cast<double>(hTotal) * vTotal);
}

// Null bytes count as size 0, whatever size says. The result holds no pointer into bytes, so the
// buffer may be freed afterwards.
Edid EdidParse(const unsigned char* bytes, size_t size) {
  return Reader(bytes, bytes ? size : 0).Read();
}

// The pointer refers to the static table, so it stays valid and must not be freed. A VIC gives the
// same pointer on each call, which EdidPackableFormats relies on to spot repeats.
const EdidTiming* EdidCeaTiming(int vic) {
  for (const CeaRow& row : kCea)
    if (row.vic == vic) return &row.timing;
  return nullptr;
}

// For 1080p24 the height becomes 1080 + 1125 = 2205, the vertical total 2250 and the clock 148500
// kHz, so the rate is still 24 Hz and the vertical blank still 45 lines. The horizontal figures
// and the vertical porch and sync are copied unchanged.
EdidTiming EdidFramePacked(const EdidTiming& eye) {
  EdidTiming packed = eye;
  packed.clockKhz = eye.clockKhz * 2;
  packed.height = eye.height + eye.vTotal;
  packed.vTotal = eye.vTotal * 2;
  return packed;
}

std::vector<const EdidTiming*> EdidPackableFormats(const Edid& edid) {
  // By the eye's VIC: 1080p24, 720p60, 720p50.
  static const int kPreferred[] = {32, 4, 19};
  const std::vector<int> packed = EdidVicsIn(edid, kEdid3dFramePacking);
  // The preferred VICs are tried first whether listed or not, then the display's own; the loop
  // drops what is unlisted or repeated. For 4, 16 and 32 the result is 32, 4, 16.
  std::vector<int> order(std::begin(kPreferred), std::end(kPreferred));
  order.insert(order.end(), packed.begin(), packed.end());
  std::vector<const EdidTiming*> usable;
  for (int vic : order) {
    const EdidTiming* eye = EdidCeaTiming(vic);
    if (std::find(packed.begin(), packed.end(), vic) == packed.end() || !eye || eye->interlaced ||
        std::find(usable.begin(), usable.end(), eye) != usable.end())
      continue;
    usable.push_back(eye);
  }
  return usable;
}

// The rate is rounded to a whole number, so VIC 1 gives "640x480@60".
std::string EdidModeValue(const EdidTiming& eye) {
  return std::to_string(eye.width) + "x" + std::to_string(eye.height) + "@" +
         std::to_string(std::lround(eye.Refresh()));
}

std::string EdidStructureName(int structure) {
  switch (structure) {
    case kEdid3dFramePacking:
      return "frame packing";
    case kEdid3dFieldAlternative:
      return "field alternative";
    case kEdid3dLineAlternative:
      return "line alternative";
    case kEdid3dSideBySideFull:
      return "side-by-side (full)";
    case kEdid3dLDepth:
      return "L + depth";
    case kEdid3dLDepthGraphics:
      return "L + depth + graphics + graphics-depth";
    case kEdid3dTopAndBottom:
      return "top-and-bottom";
    case kEdid3dSideBySideHalf:
      return "side-by-side (half)";
    // Reached for codes without a name, such as 7 or 9, because the parser accepts any code from 0
    // to 15.
    default:
      return "3D structure " + std::to_string(structure);
  }
}

// No VIC appears twice, because Add3d refuses repeated pairs. Formats known only from the
// mandatory table come last, since Read adds them after the extensions.
std::vector<int> EdidVicsIn(const Edid& edid, int structure) {
  std::vector<int> vics;
  for (const EdidFormat3d& f : edid.formats3d)
    if (f.structure == structure) vics.push_back(f.vic);
  return vics;
}
