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

// Whether a header exists, by its path relative to platform/ ("core/messages.h",
// "include/agl.h") or to pictures/ ("pictures/eye_picture.h").
using Exists = bool (*)(const std::string& path, void* arg);

// One line for each include that names a header of a folder the source's
// folder may not use, or a header that is neither in its own folder, in
// include/ nor (for a folder that reads it) in pictures/.
std::vector<std::string> IncludeFaults(const Table& table, const std::vector<Source>& sources,
                                       Exists exists, void* arg);

// What an object defines (strong definitions) and leaves undefined, as nm
// -C writes them; functions: the strong definitions in its code.
struct ObjectSymbols {
  std::string folder;
  std::string object;
  std::vector<std::string> defined;
  std::vector<std::string> undefined;
  std::vector<std::string> functions;
};
// One line for each symbol an object leaves undefined that another folder
// defines, when its folder may not use that one.
std::vector<std::string> SymbolFaults(const Table& table,
                                      const std::vector<ObjectSymbols>& objects);

// Whether a function's name says its folder: it begins with the folder's
// name with a capital ("x11": X11WindowOf, "ghostbust": GhostbustPass), a
// plural's "s" left off or not ("outputs": OutputNamed, Outputs), followed
// by a capital, a digit or nothing.
bool NamedByFolder(const std::string& folder, const std::string& name);

// The identifiers a text holds (for the seam's names: every word of the
// headers of include/).
std::set<std::string> Identifiers(const std::string& text);

// One line for each function an object defines for other objects whose
// name neither says its folder nor is one of the seam's (the AGL and
// toolbox calls, the views the application reads), nor main or a --wrap's
// __wrap_ stand-in. Members of classes and namespaces, and operators, are
// left to their class.
std::vector<std::string> NameFaults(const std::vector<ObjectSymbols>& objects,
                                    const std::set<std::string>& seam);

}  // namespace folders

#endif
