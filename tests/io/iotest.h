#pragma once

// Scratch folders, file copies and zip archives for the loader tests.

#include <dirent.h>
#include <stdlib.h>
#include <zip.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "io/filesystem.h"
#include "testsupport.h"

namespace iotest {

// A fresh folder under the test temporary folder, deleted with everything
// in it when the object goes.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "kestrel_io_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
      std::string made;
      path_ = resolveFolder(buffer.data(), made) ? made : std::string(buffer.data());
    }
  }
  ~ScratchFolder() {
    if (!path_.empty()) removeDirectory(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

inline bool copyFile(const std::string& from, const std::string& to) {
  return writeFile(to, testsupport::readFile(from));
}

// The names in a folder (without "." and ".."), sorted.
inline std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a zip archive with these entries (name, bytes), stored as given:
// MiniZip writes any name, also the hostile ones.
inline bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

using testsupport::run;

}  // namespace iotest
