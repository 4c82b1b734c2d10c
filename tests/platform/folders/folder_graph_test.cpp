// The platform's folders against the table the build declares
// (platform/CMakeLists.txt, written to platform_folders.txt): no folder
// includes a header of, or uses a symbol of, a folder it may not use, and
// the table has no cycle; every function a folder exports is named by its
// folder or is one of the seam's (include/). The fixtures show that each check
// finds its fault.
#include "folder_graph.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using folders::Table;

// Where the build wrote the table, and the source folders it describes.
const std::string gTablePath = STEREOTEST_PLATFORM_FOLDERS;
const std::string gPlatformDir = STEREOTEST_PLATFORM_DIR;
const std::string gPicturesDir = STEREOTEST_PICTURES_DIR;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Table ReadOrFail(const std::string& text) {
  Table table;
  std::string why;
  EXPECT_TRUE(folders::ReadTable(text, &table, &why)) << why;
  return table;
}

const char kLayers[] =
    "folder core uses\n"
    "folder outputs uses core\n"
    "folder check uses core outputs\n"
    "pictures check\n";

// ---- The checks on fixtures ------------------------------------------------

TEST(FolderTable, ReadsRowsAndRefusesAFolderNotYetDeclared) {
  const Table table = ReadOrFail(std::string(kLayers) + "objects core a.o b.o\n");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at("check").uses, (std::set<std::string>{"core", "outputs"}));
  EXPECT_TRUE(table.at("check").readsPictures);
  EXPECT_FALSE(table.at("outputs").readsPictures);
  EXPECT_EQ(table.at("core").objects, (std::vector<std::string>{"a.o", "b.o"}));
  Table refused;
  std::string why;
  EXPECT_FALSE(
      folders::ReadTable("folder core uses outputs\nfolder outputs uses core\n", &refused, &why));
  EXPECT_NE(why.find("not declared before it"), std::string::npos) << why;
  EXPECT_FALSE(folders::ReadTable("folders core uses\n", &refused, &why));
}

TEST(FolderTable, FindsACycle) {
  Table table = ReadOrFail(kLayers);
  EXPECT_EQ(folders::FindCycle(table), "");
  table["core"].uses.insert("check");  // as a hand-edited table could say
  const std::string cycle = folders::FindCycle(table);
  EXPECT_NE(cycle, "");
  EXPECT_NE(cycle.find("core"), std::string::npos) << cycle;
  EXPECT_NE(cycle.find("check"), std::string::npos) << cycle;
}

bool InFixture(const std::string& path, void*) {
  static const std::set<std::string> kHeaders = {"core/core.h",        "outputs/outputs.h",
                                                 "outputs/gl_procs.h", "check/check.h",
                                                 "include/agl.h",      "pictures/eye_picture.h"};
  return kHeaders.count(path) != 0;
}

TEST(FolderIncludes, FindsEachKindOfFault) {
  const Table table = ReadOrFail(kLayers);
  struct Case {
    const char* folder;
    const char* header;
    const char* fault;  // "" for none
  };
  const Case cases[] = {
      {"outputs", "core/core.h", ""},
      {"outputs", "outputs/gl_procs.h", ""},
      {"outputs", "gl_procs.h", ""},  // its own folder, without the prefix
      {"check", "agl.h", ""},         // the layer's interface
      {"check", "eye_picture.h", ""},
      {"outputs", "eye_picture.h", "nor in include/"},
      {"core", "outputs/outputs.h", "core may not use outputs"},
      {"outputs", "check/check.h", "outputs may not use check"},
      {"check", "outputs/missing.h", "no such header"},
      {"core", "internal.h", "neither in core/"},
      {"toolbox", "core/core.h", "not in the table"},
  };
  for (const Case& c : cases) {
    const std::vector<folders::Source> sources = {
        {c.folder, std::string(c.folder) + "/a.cpp", {c.header}}};
    const std::vector<std::string> faults =
        folders::IncludeFaults(table, sources, InFixture, nullptr);
    if (*c.fault == '\0') {
      EXPECT_TRUE(faults.empty()) << c.folder << " " << c.header << ": " << faults[0];
    } else {
      ASSERT_EQ(faults.size(), 1u) << c.folder << " " << c.header;
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
  }
}

TEST(FolderIncludes, ReadsQuotedIncludesOnly) {
  EXPECT_EQ(folders::QuotedIncludes("#include <SDL.h>\n#include \"core/core.h\"\n"
                                    "  #  include \"x.h\" // y\n// #include is a word\n"
                                    "int include = 0;\n"),
            (std::vector<std::string>{"core/core.h", "x.h"}));
}

TEST(FolderSymbols, FindsAUseOfAFolderAboveAndNoneWithin) {
  const Table table = ReadOrFail(kLayers);
  const std::vector<folders::ObjectSymbols> objects = {
      {"core", "messages.o", {"DebugStr"}, {"OutputEmuPresent"}, {}},
      {"outputs",
       "emulation.o",
       {"OutputEmuPresent", "GlEmuLoad"},
       {"DebugStr", "OutputSeqSwap"},
       {}},
      {"outputs", "sequential.o", {"OutputSeqSwap"}, {"GlEmuLoad", "memcpy"}, {}},
      {"check", "check.o", {"CheckClassicEye"}, {"OutputEmuPresent", "DebugStr"}, {}},
  };
  const std::vector<std::string> faults = folders::SymbolFaults(table, objects);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("core (messages.o) uses OutputEmuPresent of outputs (emulation.o)"),
            std::string::npos)
      << faults[0];
}

TEST(FolderNames, APrefixIsTheFolderNameWithACapital) {
  struct Case {
    const char* folder;
    const char* name;
    bool named;
  };
  const Case cases[] = {
      {"x11", "X11WindowOf", true},
      {"x11", "XrrReadScreen", false},
      {"outputs", "OutputNamed", true},
      {"outputs", "Outputs", true},
      {"outputs", "OutputsOf", true},
      {"outputs", "GlPresentLeft", false},
      {"ghostbust", "GhostbustPass", true},
      {"ghostbust", "GhostPass", false},
      {"core", "CoreSay", true},
      {"core", "Corelike", false},
      {"core", "Core", true},
      {"check", "Checker", false},
      {"toolbox", "SdlStopForSignal", false},
      {"display", "DisplayShowFullScreen", true},
      {"", "Anything", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folders::NamedByFolder(c.folder, c.name), c.named) << c.folder << " " << c.name;
}

TEST(FolderNames, FindsAFunctionNotNamedByItsFolder) {
  const std::set<std::string> seam =
      folders::Identifiers("GLboolean aglSwapBuffers(AGLContext ctx);\nvoid WaitNextEvent(int);");
  EXPECT_EQ(seam.count("aglSwapBuffers"), 1u);
  EXPECT_EQ(seam.count("ctx"), 1u);
  const std::vector<folders::ObjectSymbols> objects = {
      {"outputs",
       "emulation.o",
       {},
       {},
       {"OutputEmuPresent(GlEmuPair*, Output const*)", "GlStateGuard::Push(unsigned int)",
        "__wrap_glDrawBuffer", "aglSwapBuffers", "GlPresentLeft(OutputFrame const&)",
        "operator<<(std::ostream&, Output const&)"}},
      {"toolbox", "video.o", {}, {}, {"WaitNextEvent", "SdlStopForSignal(int)"}},
      {"entry", "entry.o", {}, {}, {"main"}},
  };
  const std::vector<std::string> faults = folders::NameFaults(objects, seam);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("outputs (emulation.o) exports GlPresentLeft,"), std::string::npos)
      << faults[0];
  EXPECT_NE(faults[1].find("toolbox (video.o) exports SdlStopForSignal,"), std::string::npos)
      << faults[1];
}

// ---- The tree as it is -------------------------------------------------------

Table TheTable() {
  Table table;
  std::string why;
  const std::string text = ReadFile(gTablePath);
  EXPECT_FALSE(text.empty()) << gTablePath;
  EXPECT_TRUE(folders::ReadTable(text, &table, &why)) << why;
  return table;
}

bool InTree(const std::string& path, void*) {
  const std::string full = path.rfind("pictures/", 0) == 0 ? gPicturesDir + "/" + path.substr(9)
                                                           : gPlatformDir + "/" + path;
  struct stat st;
  return stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(PlatformFolders, TableHasNoCycleAndNamesEveryFolder) {
  const Table table = TheTable();
  EXPECT_EQ(folders::FindCycle(table), "");
  for (const auto& entry : std::filesystem::directory_iterator(gPlatformDir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "include") continue;
    EXPECT_EQ(table.count(name), 1u) << "platform/" << name << " is not in the table";
  }
  for (const auto& row : table) EXPECT_FALSE(row.second.objects.empty()) << row.first;
}

TEST(PlatformFolders, IncludesFollowTheTable) {
  const Table table = TheTable();
  std::vector<folders::Source> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(gPlatformDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string path = std::filesystem::relative(entry.path(), gPlatformDir).generic_string();
    const std::string folder = path.substr(0, path.find('/'));
    if (folder == "include") continue;
    sources.push_back({folder, path, folders::QuotedIncludes(ReadFile(entry.path().string()))});
  }
  ASSERT_GT(sources.size(), 10u);
  for (const std::string& fault : folders::IncludeFaults(table, sources, InTree, nullptr))
    ADD_FAILURE() << fault;
}

// The lines of nm's output for one object: (type, name).
std::vector<std::pair<char, std::string>> Nm(const std::string& options,
                                             const std::string& object) {
  std::vector<std::pair<char, std::string>> out;
  const std::string command = "nm -C " + options + " '" + object + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "0000000000000000 T name" or "                 U name".
    if (text.size() < 19 || text[17] == ' ' || text[18] != ' ') continue;
    out.emplace_back(text[17], text.substr(19));
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Every object of the table with the symbols nm reads from it, once for
// the tests below.
const std::vector<folders::ObjectSymbols>& TheObjects() {
  static const std::vector<folders::ObjectSymbols> objects = [] {
    std::vector<folders::ObjectSymbols> read;
    for (const auto& row : TheTable()) {
      for (const std::string& object : row.second.objects) {
        folders::ObjectSymbols symbols;
        symbols.folder = row.first;
        symbols.object = std::filesystem::path(object).filename().string();
        // Strong definitions only: a weak one is an inline function or a
        // template that each object may hold its own copy of.
        for (const auto& s : Nm("-g --defined-only", object)) {
          if (std::string("TDBR").find(s.first) != std::string::npos)
            symbols.defined.push_back(s.second);
          if (s.first == 'T') symbols.functions.push_back(s.second);
        }
        for (const auto& s : Nm("-u", object)) symbols.undefined.push_back(s.second);
        read.push_back(symbols);
      }
    }
    return read;
  }();
  return objects;
}

TEST(PlatformFolders, SymbolsFollowTheTable) {
  const Table table = TheTable();
  const std::vector<folders::ObjectSymbols>& objects = TheObjects();
  ASSERT_GT(objects.size(), 10u);
  size_t defined = 0;
  for (const auto& o : objects) defined += o.defined.size();
  ASSERT_GT(defined, 100u) << "nm read no symbols";
  for (const std::string& fault : folders::SymbolFaults(table, objects)) ADD_FAILURE() << fault;
}

TEST(PlatformFolders, ExportedFunctionsAreNamedByTheirFolder) {
  const std::vector<folders::ObjectSymbols>& objects = TheObjects();
  size_t functions = 0;
  for (const auto& o : objects) functions += o.functions.size();
  ASSERT_GT(functions, 100u) << "nm read no functions";
  // The seam's names: every word of include/'s headers.
  std::string seamText;
  for (const auto& entry : std::filesystem::directory_iterator(gPlatformDir + "/include"))
    if (entry.path().extension() == ".h") seamText += ReadFile(entry.path().string()) + "\n";
  const std::set<std::string> seam = folders::Identifiers(seamText);
  ASSERT_GT(seam.count("aglSwapBuffers"), 0u) << "include/ read no names";
  for (const std::string& fault : folders::NameFaults(objects, seam)) ADD_FAILURE() << fault;
}

}  // namespace
