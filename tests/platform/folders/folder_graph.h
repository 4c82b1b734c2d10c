// The platform's folder graph as the build declares it, and the checks that
// hold the sources' includes and the objects' symbols to it: pure functions
// over the table and what was read from the tree, so that a fixture can show
// each fault.
#ifndef STEREOTEST_TESTS_FOLDER_GRAPH_H
#define STEREOTEST_TESTS_FOLDER_GRAPH_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace folders {

struct Folder {
  std::set<std::string> uses;
  std::vector<std::string> objects;
  bool readsPictures = false;  // links the eye picture's folder (pictures/)
};
using Table = std::map<std::string, Folder>;

// Reads platform_folders.txt: "folder NAME uses A B ...", "objects NAME
// file.o ...", "pictures NAME". False with the line in *why when a line is
// none of these or names a folder not yet declared.
bool ReadTable(const std::string& text, Table* table, std::string* why);

// The folders on a cycle of the table's uses ("a -> b -> a"); "" for none.
std::string FindCycle(const Table& table);

// One source file of a folder and the headers it includes with quotes.
struct Source {
  std::string folder;
  std::string path;  // relative to platform/
  std::vector<std::string> includes;
};
// Reads a file's quoted includes.
std::vector<std::string> QuotedIncludes(const std::string& text);

// Whether a header exists, by its path relative to platform/ ("core/core.h",
// "include/agl.h") or to pictures/ ("pictures/eye_picture.h").
using Exists = bool (*)(const std::string& path, void* arg);

// One line for each include that names a header of a folder the source's
// folder may not use, or a header that is neither in its own folder, in
// include/ nor (for a folder that reads it) in pictures/.
std::vector<std::string> IncludeFaults(const Table& table, const std::vector<Source>& sources,
                                       Exists exists, void* arg);

// What an object defines (strong definitions) and leaves undefined.
struct ObjectSymbols {
  std::string folder;
  std::string object;
  std::vector<std::string> defined;
  std::vector<std::string> undefined;
};
// One line for each symbol an object leaves undefined that another folder
// defines, when its folder may not use that one.
std::vector<std::string> SymbolFaults(const Table& table,
                                      const std::vector<ObjectSymbols>& objects);

}  // namespace folders

#endif
