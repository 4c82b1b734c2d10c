// libFuzzer target: arbitrary bytes read as a display's EDID property, of
// exactly their length, so that a read past the end is one ASan sees.
// Beside the sanitizers' checks, it aborts when a 3D format names a video
// format the EDID does not list, a problem does not begin by naming its
// byte, or more extension blocks are read than the bytes hold. Built by
// the edid_fuzzer target of a clang build with STEREOTEST_FUZZ
// (tests/tools/fuzz/CMakeLists.txt); its corpus starts from the test EDIDs
// (tests/tools/edid/make-edids.py).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "edid/edid.h"

namespace {

[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "edid_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  const Edid e = EdidParse(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  for (const std::string& p : e.problems)
    if (p.compare(0, 5, "byte ") != 0) Violation("a problem that names no byte");
  if (e.extensionsRead > 0 && static_cast<size_t>(e.extensionsRead + 1) * 128 > size)
    Violation("more extension blocks read than the bytes hold");
  for (const EdidFormat3d& f : e.formats3d) {
    bool listed = false;
    for (const EdidVideoFormat& v : e.videoFormats) listed = listed || v.vic == f.vic;
    if (!listed) Violation("a 3D format of a video format not listed");
    if (const EdidTiming* eye = EdidCeaTiming(f.vic)) {
      const EdidTiming packed = EdidFramePacked(*eye);
      if (packed.height <= eye->height) Violation("a packed mode no taller than an eye");
    }
    if (EdidStructureName(f.structure).empty()) Violation("a structure without a name");
  }
  return 0;
}
