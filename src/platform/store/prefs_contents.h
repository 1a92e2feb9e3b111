#pragma once
// What a preference store file may hold: the table prefs(key TEXT PRIMARY KEY, value) and the
// index SQLite keeps for its key, nothing else. Anything more (another table, an index, a view,
// a trigger that rewrites keys behind the game's back) means the file is not, or no longer,
// one of ours.
#include <string>

struct sqlite3;

namespace plat {

struct StoreContents {
  int rc = 0;              // SQLite's result code; not SQLITE_OK when the schema cannot be read
  bool has_table = false;  // the prefs table is there
  bool empty = false;      // no object at all: a new store
  std::string fault;       // "" when the file holds exactly our table, or nothing
};

// Reads the schema of the open database `db` and judges it.
StoreContents CheckStoreContents(sqlite3* db);

}  // namespace plat
