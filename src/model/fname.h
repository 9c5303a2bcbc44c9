#pragma once

#include <string>

namespace io {

// A path split into folder, base name and extension; folder + name +
// extension is always the whole path. "/a/b/Font.Bold.otf" gives "/a/b/",
// "Font.Bold" and ".otf"; ".DS_Store" gives an empty name and the whole name
// as extension; "/a/b/" gives only a folder.
class FName {
public:
  std::string name;       // last component without its extension
  std::string folder;     // up to and including the last "/", or empty
  std::string extension;  // from the last "." of the last component, or empty

  FName() = default;
  explicit FName(const std::string& path) { assign(path); }

  void assign(const std::string& path);

  std::string path() const { return folder + name + extension; }
  operator std::string() const { return path(); }
  // The same file with another extension (".afm", ".pfm", ...).
  std::string withExt(const std::string& ext) const { return folder + name + ext; }
  // The same file name in another folder, used as given (end it with "/").
  std::string withPath(const std::string& otherFolder) const {
    return otherFolder + name + extension;
  }
};

}  // namespace io

// True when the path is not empty, exists and is a folder; never fails.
bool isDirectory(const std::string& path);

// Creates one folder with mode 0775 (missing parents are not created);
// 0 on success, -1 on failure, as the system call reports.
int makeDirectory(const char* path);
