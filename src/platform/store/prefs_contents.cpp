/*
 * Judges a store's schema in two passes: the first sorts each object in sqlite_master into the
 * prefs table, its automatic index or a list of others, the second checks the table's columns. The
 * second runs only when the first finds the table and nothing foreign. An SQLite error ends either
 * pass and is returned in rc, while an unwanted schema leaves rc at SQLITE_OK and fills fault, so
 * callers test rc first.
 */
#include "platform/store/prefs_contents.h"

#include <sqlite3.h>

#include <vector>

namespace plat {
namespace {

std::string Text(sqlite3_stmt* st, int column) {
  const unsigned char* t = sqlite3_column_text(st, column);
  // The byte count is taken after the text call, which may convert the value; NULL gives an empty
  // string.
  return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// A name as the log shows it: quoted, cut short, without line breaks.
std::string Shown(std::string name) {
  if (name.size() > 40) name = name.substr(0, 40) + "...";
  for (char& c : name)
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  return "\"" + name + "\"";
}

}  // namespace

StoreContents CheckStoreContents(sqlite3* db) {
  StoreContents out;
  sqlite3_stmt* st = nullptr;
  out.rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql IS NULL FROM sqlite_master", -1, &st, nullptr);
  std::vector<std::string> others;
  bool table_found = false;
  int objects = 0;
  // SQLITE_DONE leaves rc at SQLITE_OK, so any other value after the loop is a failure.
  while (out.rc == SQLITE_OK) {
    const int step = sqlite3_step(st);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      out.rc = step;
      break;
    }
    ++objects;
    const std::string type = Text(st, 0), name = Text(st, 1), table = Text(st, 2);
    // The index SQLite makes itself for the primary key has no SQL of its own.
    if (type == "table" && name == "prefs")
      table_found = true;
    else if (!(type == "index" && table == "prefs" && name == "sqlite_autoindex_prefs_1" && sqlite3_column_int(st, 3)))
      others.push_back(type + " " + Shown(name));
  }
  sqlite3_finalize(st);
  if (out.rc != SQLITE_OK) return out;
  out.has_table = table_found;
  out.empty = objects == 0;
  if (!others.empty()) {
    std::string list;
    // With seven others, five are named and " and 2 more" follows.
    for (size_t i = 0; i < others.size() && i < 5; ++i) list += (list.empty() ? "" : ", ") + others[i];
    if (others.size() > 5) list += " and " + std::to_string(others.size() - 5) + " more";
    out.fault = table_found ? "it holds " + list + " besides the prefs table"
                            : "it holds " + list + " and no prefs table";
    return out;
  }
  if (!table_found) return out;

  // key TEXT PRIMARY KEY, value: anything else would break the upsert or mix up forms.
  out.rc = sqlite3_prepare_v2(db, "SELECT name, upper(type), pk FROM pragma_table_info('prefs')", -1, &st, nullptr);
  std::string columns;
  bool key_ok = false, value_ok = false;
  int count = 0;
  while (out.rc == SQLITE_OK) {
    const int step = sqlite3_step(st);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      out.rc = step;
      break;
    }
    const std::string name = Text(st, 0), type = Text(st, 1);
    const int pk = sqlite3_column_int(st, 2);
    columns += (columns.empty() ? "" : ", ") + name + (type.empty() ? "" : " " + type) + (pk ? " PRIMARY KEY" : "");
    ++count;
    // pk is the column's place in the primary key, counted from 1; in a key over both columns,
    // value would have 2 and fail below.
    key_ok |= name == "key" && type == "TEXT" && pk == 1;
    // A declared type could make SQLite convert what is stored, such as the text "12" to an
    // integer, and LoadValues tells the forms apart by storage type.
    value_ok |= name == "value" && type.empty() && pk == 0;
  }
  sqlite3_finalize(st);
  if (out.rc != SQLITE_OK) return out;
  if (count != 2 || !key_ok || !value_ok)
    out.fault = "its prefs table has the columns (" + columns + ") instead of (key TEXT PRIMARY KEY, value)";
  return out;
}

}  // namespace plat
