#include "folder_graph.h"

#include <cctype>
#include <functional>
#include <sstream>

namespace folders {

bool ReadTable(const std::string& text, Table* table, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, name;
    if (!(words >> kind)) continue;
    if (!(words >> name)) {
      *why = "no folder named: " + line;
      return false;
    }
    if (kind == "folder") {
      std::string word;
      if (!(words >> word) || word != "uses") {
        *why = "no \"uses\": " + line;
        return false;
      }
      Folder folder;
      while (words >> word) {
        if (table->count(word) == 0) {
          *why = name + " uses " + word + ", which is not declared before it: " + line;
          return false;
        }
        folder.uses.insert(word);
      }
      (*table)[name] = folder;
    } else if (kind == "objects" || kind == "pictures") {
      auto found = table->find(name);
      if (found == table->end()) {
        *why = "a folder not declared: " + line;
        return false;
      }
      if (kind == "pictures") {
        found->second.readsPictures = true;
      } else {
        std::string object;
        while (words >> object) found->second.objects.push_back(object);
      }
    } else {
      *why = "not a line of the table: " + line;
      return false;
    }
  }
  return true;
}

std::string FindCycle(const Table& table) {
  // Depth first; a folder met again while still on the path closes a cycle.
  std::map<std::string, int> state;  // 0 not seen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::string cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    path.push_back(name);
    auto found = table.find(name);
    if (found != table.end()) {
      for (const std::string& used : found->second.uses) {
        if (state[used] == 1) {
          bool on = false;
          for (const std::string& p : path) {
            if (p == used) on = true;
            if (on) cycle += p + " -> ";
          }
          cycle += used;
          return true;
        }
        if (state[used] == 0 && visit(used)) return true;
      }
    }
    path.pop_back();
    state[name] = 2;
    return false;
  };
  for (const auto& row : table)
    if (state[row.first] == 0 && visit(row.first)) return cycle;
  return "";
}

std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    const size_t open = line.find('"', at + 7);
    if (open == std::string::npos) continue;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

std::vector<std::string> IncludeFaults(const Table& table, const std::vector<Source>& sources,
                                       Exists exists, void* arg) {
  std::vector<std::string> faults;
  for (const Source& source : sources) {
    auto folder = table.find(source.folder);
    for (const std::string& header : source.includes) {
      const std::string where = source.path + " includes \"" + header + "\"";
      if (folder == table.end()) {
        faults.push_back(where + ": its folder " + source.folder + " is not in the table");
        continue;
      }
      const size_t slash = header.find('/');
      if (slash != std::string::npos) {
        const std::string named = header.substr(0, slash);
        if (named != source.folder && folder->second.uses.count(named) == 0)
          faults.push_back(where + ": " + source.folder + " may not use " + named);
        else if (!exists(header, arg))
          faults.push_back(where + ": no such header");
        continue;
      }
      if (exists(source.folder + "/" + header, arg) || exists("include/" + header, arg)) continue;
      if (folder->second.readsPictures && exists("pictures/" + header, arg)) continue;
      faults.push_back(where + ": neither in " + source.folder + "/ nor in include/" +
                       (folder->second.readsPictures ? " nor in pictures/" : ""));
    }
  }
  return faults;
}

std::vector<std::string> SymbolFaults(const Table& table,
                                      const std::vector<ObjectSymbols>& objects) {
  std::map<std::string, const ObjectSymbols*> definer;
  for (const ObjectSymbols& o : objects)
    for (const std::string& symbol : o.defined) definer.emplace(symbol, &o);
  std::vector<std::string> faults;
  for (const ObjectSymbols& o : objects) {
    auto folder = table.find(o.folder);
    for (const std::string& symbol : o.undefined) {
      auto found = definer.find(symbol);
      if (found == definer.end() || found->second->folder == o.folder) continue;
      const std::string& from = found->second->folder;
      if (folder != table.end() && folder->second.uses.count(from) != 0) continue;
      faults.push_back(o.folder + " (" + o.object + ") uses " + symbol + " of " + from + " (" +
                       found->second->object + "), which " + o.folder + " may not use");
    }
  }
  return faults;
}

bool NamedByFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return false;
  std::string prefix = folder;
  prefix[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(prefix[0])));
  std::vector<std::string> prefixes = {prefix};
  if (prefix.size() > 1 && prefix.back() == 's')
    prefixes.push_back(prefix.substr(0, prefix.size() - 1));
  for (const std::string& p : prefixes) {
    if (name.compare(0, p.size(), p) != 0) continue;
    if (name.size() == p.size()) return true;
    const unsigned char next = static_cast<unsigned char>(name[p.size()]);
    if (std::isupper(next) || std::isdigit(next)) return true;
  }
  return false;
}

std::set<std::string> Identifiers(const std::string& text) {
  std::set<std::string> out;
  std::string word;
  for (char c : text + " ") {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_') {
      word += c;
      continue;
    }
    if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0]))) out.insert(word);
    word.clear();
  }
  return out;
}

std::vector<std::string> NameFaults(const std::vector<ObjectSymbols>& objects,
                                    const std::set<std::string>& seam) {
  std::vector<std::string> faults;
  for (const ObjectSymbols& o : objects) {
    for (const std::string& function : o.functions) {
      const std::string name = function.substr(0, function.find('('));
      if (name.find("::") != std::string::npos || name.rfind("operator", 0) == 0) continue;
      if (name == "main" || name.rfind("__wrap_", 0) == 0 || seam.count(name) != 0) continue;
      if (NamedByFolder(o.folder, name)) continue;
      faults.push_back(o.folder + " (" + o.object + ") exports " + name +
                       ", which is not named by its folder nor one of include/'s");
    }
  }
  return faults;
}

}  // namespace folders
