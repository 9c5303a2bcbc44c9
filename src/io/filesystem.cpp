/*
 * Splits and resolves paths, measures, creates, deletes and walks folders, and reports each
 * failure through the return value. absolutePath rests on splitPath and then on resolveFolder or
 * currentFolder, so the process's working folder is read but not changed. The functions keep no
 * state between calls. Deleting and walking recurse by building child paths as text and test each
 * child with lstat, which is what keeps links to folders from being entered.
 */
#include "io/filesystem.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "io/ioexception.h"
#include "model/programlog.h"

void io::Exception::print() const { logLine(codeLine("Error (IO exception): ")); }

// "a/b/c.ttf" gives "a/b/" and "c.ttf"; "a/" gives "a/" and an empty name. `path` must not be the
// same string as `folder`, because it is read again for the name after the folder has been
// assigned.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
    return;
  }
  folder = path.substr(0, slash + 1);
  name = path.substr(slash + 1);
}

bool currentFolder(std::string& out) {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!getcwd(buffer.data(), buffer.size())) return false;
  out = buffer.data();
  return true;
}

bool resolveFolder(const std::string& folder, std::string& out) {
  if (folder.empty()) return false;
  // With a null buffer realpath allocates the result with malloc, so it is copied and then
  // released with free.
  char* resolved = realpath(folder.c_str(), nullptr);
  if (!resolved) return false;
  std::string text = resolved;
  std::free(resolved);
  // realpath also succeeds on a plain file, so the result still has to be tested for being a
  // folder.
  if (!isDirectory(text)) return false;
  out = text;
  return true;
}

bool absolutePath(const std::string& path, std::string& out) {
  std::string folder, name, result;
  splitPath(path, folder, name);
  if (!folder.empty()) {
    if (!resolveFolder(folder, result)) return false;
  } else if (!currentFolder(result)) {
    return false;
  }
  // The root already ends in "/", so "/x" stays "/x" and does not become "//x". The name is added
  // as given: it need not exist, and a link in that last place is not resolved.
  if (result.empty() || result.back() != '/') result += '/';
  out = result + name;
  return true;
}

bool isReadableFile(const std::string& path) {
  // Regular files only: opening a pipe or a device found in a walked folder
  // could wait for ever.
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

std::uint64_t pathBytes(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  std::uint64_t total = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(path, std::filesystem::directory_options::skip_permission_denied,
                                                        error), end;
       !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    // Both calls follow links, so a link to a file counts with the size of its target. An entry
    // that cannot be measured is left out, while an error in stepping ends the loop with the sum
    // so far.
    if (it->is_regular_file(sizeError)) {
      const std::uintmax_t size = it->file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  return total;
}

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string copy = path;
  if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  if (makeDirectory(copy.c_str()) == 0 || isDirectory(copy)) return true;
  // For "a/b/c" this tries "a", "a/b" and "a/b/c". Starting at 1 keeps a leading "/" from giving
  // an empty prefix, and i == size() stands for the whole path. Prefixes that exist already count
  // as made.
  for (std::size_t i = 1; i <= copy.size(); ++i) {
    if (i < copy.size() && copy[i] != '/' && copy[i] != '\\') continue;
    const std::string prefix = copy.substr(0, i);
    if (makeDirectory(prefix.c_str()) != 0 && !isDirectory(prefix)) {
      logLine("File error: couldn't create directory " + prefix);
      return false;
    }
  }
  return true;
}

bool removeDirectory(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::cerr << "Error opendir(): " << path << ": not a folder\n";
    return false;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    std::cerr << "Error opendir(): " << std::strerror(errno) << '\n';
    return false;
  }
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    // lstat, not stat: a link to a folder is removed as a link, so nothing
    // outside the tree is ever touched.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The recursive call stands before `&& ok`, so an earlier failure does not stop the
      // remaining children from being deleted.
      ok = removeDirectory(child) && ok;
    } else if (unlink(child.c_str()) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  // rmdir is tried even after a failure. It also catches a child that lstat could not read and the
  // loop passed over, since a folder that still holds something cannot be removed.
  return rmdir(path.c_str()) == 0 && ok;
}

bool walkFolder(const std::string& folderPath, const std::string* mirrorPath, bool recursive,
                FolderEntryCallback callback, void* context, bool stopOnFailure) {
  // Own copies: a callback may change the string the mirror came from.
  const std::string folder = folderPath;
  const bool hasMirror = mirrorPath != nullptr;
  const std::string mirror = hasMirror ? *mirrorPath : std::string();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    logLine("Error Zip: Cannot open folder");
    return false;
  }
  // The names are collected and the folder closed before the first callback, so a deep walk does
  // not hold one open handle per level and a callback may change the folder.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "__MACOSX") continue;
    names.push_back(std::move(name));
  }
  closedir(dir);
  // Name order, so that the faces of a folder come out the same on every
  // file system.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string entry = folder + "/" + name;
    struct stat st;
    const bool realFolder = lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A UFO font folder is one font: the walk hands it over whole and
    // does not go through its files.
    const bool fontFolder = name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ufo") == 0;
    if (realFolder && recursive && !fontFolder) {
      const std::string childMirror = mirror + "/" + name;
      walkFolder(entry, hasMirror ? &childMirror : nullptr, true, callback, context, stopOnFailure);
    }
    // With folder "in" and mirror "out", the entries of "in/a" are handed over with mirror
    // "out/a", and then "in/a" itself with "out". Without a callback the entries count as
    // accepted.
    const bool ok = callback ? callback(entry, hasMirror ? &mirror : nullptr, context) : true;
    if (stopOnFailure && !ok) return false;
  }
  return true;
}
