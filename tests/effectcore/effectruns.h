#pragma once

// kestrel-dev effect on real fonts: a scratch folder, the run, and the
// independent checks of what it wrote (ots-sanitize, and the fontTools
// scripts in tests/effects).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "testsupport.h"

namespace effectruns {

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// A check script beside this file, for /usr/bin/python3.
inline std::string script(const char* name) {
  return quote((std::filesystem::path(__FILE__).parent_path() / name).string());
}

// A folder of its own for the test's outputs, removed with what is in it.
class Folder {
public:
  Folder() : path_(std::filesystem::temp_directory_path() / ("kestrel-effect-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// `kestrel-dev effect ARGS -o OUT` (ENV before it: variables to set); its
// exit status and everything it printed. The program `kestrel-dev effect`
// hands over to is started directly: one sanitizer start-up less per run.
// With `throughDev` the run goes through kestrel-dev, for the hand-over.
inline std::pair<int, std::string> effect(const std::string& args, const std::string& out,
                                          const std::string& env = {}, bool throughDev = false) {
  const std::string program = throughDev ? std::string(KESTREL_DEV_PATH) + " effect" : KESTREL_DEV_EFFECT_PATH;
  return testsupport::run(env + program + " " + args + " -o " + out + " 2>&1");
}

// OUT passes ots-sanitize, and the check script with ARGS passes.
inline void checked(const std::string& out, const char* scriptName, const std::string& args) {
  auto [status, text] = testsupport::run("ots-sanitize " + quote(out) + " 2>&1");
  EXPECT_EQ(status, 0) << out << ": " << text;
  std::tie(status, text) = testsupport::run("/usr/bin/python3 " + script(scriptName) + " " + args + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

}  // namespace effectruns
