/*
 * Runs the game through one shell command and collects its exit code and output, which passes
 * through files in the test's folder.
 */
#include "child_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace gloomtest {

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped quote and
  // reopens: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ChildOutcome RunGame(const std::string& dir, const std::vector<std::string>& args, int timeout_seconds,
                     const std::string& unset, const std::string& set) {
  // `unset` and `set` go in unquoted so that the shell splits them into words; `set` comes last
  // because env lets a later assignment win.
  std::string cmd = "cd " + Quote(dir) + " && timeout " + std::to_string(timeout_seconds) + " env " + unset +
                    " HOME=" + Quote(dir) + " XDG_DATA_HOME=" + Quote(dir + "/share") + " XDG_STATE_HOME=" +
                    Quote(dir + "/state") + " XDG_CONFIG_HOME=" + Quote(dir + "/config") + " GLOOMRUN_ASSETS=" +
                    Quote(GLOOMRUN_SOURCE_ASSETS) + " " + set + " " + Quote(GLOOMRUN_EXE);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(dir + "/out.txt") + " 2>" + Quote(dir + "/err.txt");
  const int status = std::system(cmd.c_str());
  ChildOutcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(dir + "/out.txt");
  o.err = ReadFile(dir + "/err.txt");
  return o;
}

}  // namespace gloomtest
