/*
 * Splits paths at the last slash and last dot, and wraps system calls for folders.
 */
#include "model/fname.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace io {

void FName::assign(const std::string& path) {
  name.clear();
  folder.clear();
  extension.clear();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
  } else {
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
  // Searching only the last component keeps a dot in a folder name from starting an extension.
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    extension = name.substr(dot);
    name.erase(dot);
  }
}

}  // namespace io

bool isDirectory(const std::string& path) {
  if (path.empty() || access(path.c_str(), F_OK) != 0) return false;
  struct stat st;
  // Links are followed, so one to a folder counts.
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

int makeDirectory(const char* path) {
  if (!path) return -1;
  return mkdir(path, 0775);
}
