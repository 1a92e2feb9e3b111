#pragma once
// Runs the game's own executable as a child process, from a test folder that is also its
// home, so nothing of the player's own is read or written.
#include <string>
#include <vector>

namespace gloomtest {

struct ChildOutcome {
  int code = -1;  // exit status, or -1 when the child did not exit normally
  std::string out, err;
};

// `s` in single quotes for the shell.
std::string Quote(const std::string& s);

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// Runs the game with `args` in `dir`, stopped after `timeout_seconds`. The environment is
// the test's own less `unset` ("-u NAME" words), with HOME and the XDG data, state and config
// folders in `dir` and the source tree's data folder, plus `set` ("NAME=VALUE" words, which may
// override those).
// Standard output and error go through dir/out.txt and dir/err.txt.
ChildOutcome RunGame(const std::string& dir, const std::vector<std::string>& args, int timeout_seconds,
                     const std::string& unset = "", const std::string& set = "");

}  // namespace gloomtest
