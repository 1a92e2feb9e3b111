#pragma once
// Reading an SQLite write-ahead journal (-wal) the way SQLite replays it, to tell a journal
// that merely ends in an unfinished write (a crash mid-commit: nothing saved is lost) from one
// broken before its end (changes saved after the break would be dropped without a word).
#include <string>

namespace plat {

// "" when the journal at `path` is absent, empty or sound up to its end; otherwise what is
// wrong with it ("its header fails its checksum", "frame 3 of 7 fails its checksum", ...).
std::string FindJournalDamage(const std::string& path);

}  // namespace plat
