#pragma once
// Small pieces the preference store's files share (prefs.cpp, prefs_open.cpp,
// prefs_writer.cpp): nothing here is for other callers.
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace plat::prefs {

// A key or a text as the log shows it.
inline std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The folder holding `path` ("." for a bare file name).
inline std::string FolderOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

// Runs one statement with no result rows of interest.
inline int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace plat::prefs
