// A preference store file's bytes, judged as opening a store judges them: SQLite's own reading,
// its integrity check, what the file holds besides our table, and every value read back.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/store/prefs_contents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    return sqlite3_initialize() == SQLITE_OK;
  }();
  if (!ready || size > (1 << 20)) return 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  // SQLite takes ownership of a copy of the bytes, read only.
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  if (sqlite3_deserialize(db, "main", copy, sqlite3_int64(size), sqlite3_int64(size),
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK) {
    sqlite3_exec(db, "PRAGMA quick_check(1)", nullptr, nullptr, nullptr);
    const plat::StoreContents contents = plat::CheckStoreContents(db);
    if (contents.rc == SQLITE_OK && contents.fault.empty() && contents.has_table) {
      sqlite3_stmt* all = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT key, value, typeof(value) FROM prefs", -1, &all, nullptr) == SQLITE_OK)
        for (int rows = 0; rows < 10000 && sqlite3_step(all) == SQLITE_ROW; ++rows) {
          (void)sqlite3_column_bytes(all, 0);
          (void)sqlite3_column_int64(all, 1);
          (void)sqlite3_column_text(all, 1);
        }
      sqlite3_finalize(all);
    }
  }
  sqlite3_close(db);
  return 0;
}
