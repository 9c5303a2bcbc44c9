/*
 * Gets a Type 1 program out of the resource fork of a Mac outline file. OutlineFile settles on a
 * readable file with locate and hands it, with an optional companion, to HfsFile, which finds the
 * fork; ResourceFork then reads its map and joinPostResources strings the payloads together.
 * exists and readType1 each run locate afresh, so neither needs the other first, and both reset
 * the file_ that filePath returns.
 */
#include "io/mac/outlinefile.h"

#include "io/filesystem.h"
#include "io/mac/hfsfile.h"
#include "io/mac/resourcefork.h"
#include "model/fname.h"
#include "model/programlog.h"

namespace mac {

void abbreviateFileName(const std::string& name, std::string& out, bool keepDigits) {
  out.clear();
  std::size_t limit = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool kept = (c >= 'a' && c <= 'z') || (keepDigits && ((c >= '0' && c <= '9') || c == '_'));
    if (c >= 'A' && c <= 'Z') {
      out += c;
      // The limit is a position in the name, so dropped characters use up places too. With digits
      // kept, P052-Roman has P at 0 (limit 5) and R at 5 (limit 8), which gives P052Rom.
      limit = i + (i == 0 ? 5 : 3);
    } else if (kept && i < limit) {
      out += c;
    }
  }
}

bool joinPostResources(const ResourceFork& fork, std::string& out, const std::string& path) {
  out.clear();
  if (!fork.find("POST")) return false;
  // An upper bound for the reserve: comments and segments after the end segment are counted too.
  std::size_t total = 0;
  for (const Resource& r : fork.resources())
    if (r.type == "POST" && r.length >= 2) total += r.length - 2;
  out.reserve(total);
  for (const Resource& r : fork.resources()) {
    if (r.type != "POST") continue;
    if (r.length < 2) {
      logLine("Warning: " + (path.empty() ? std::string("outline file") : path) + ": POST resource " +
              std::to_string(r.id) + " is shorter than its header; skipped");
      continue;
    }
    const auto bytes = fork.bytes(r);
    const std::uint8_t kind = bytes[0];
    if (kind == 3 || kind == 5) break;  // end of the font
    if (kind == 0) continue;            // a comment
    out.append(reinterpret_cast<const char*>(bytes.data() + 2), bytes.size() - 2);
  }
  return !out.empty();
}

OutlineFile::OutlineFile(const std::string& path, const std::string& forkFolder)
    : path_(path), forkFolder_(forkFolder) {}

std::string OutlineFile::companionPath() const {
  const io::FName name(path_);
  std::string companion =
      !forkFolder_.empty() ? name.withPath(forkFolder_) : name.withPath(name.folder + "__MACOSX/._");
  return isReadableFile(companion) ? companion : std::string();
}

bool OutlineFile::locate() {
  file_.clear();
  if (path_.empty()) return false;
  if (isReadableFile(path_)) {
    file_ = path_;
    return true;
  }
  if (!io::FName(path_).extension.empty()) return false;
  if (!isReadableFile(path_ + ".bin")) return false;
  file_ = path_ + ".bin";
  return true;
}

bool OutlineFile::exists() {
  if (!locate()) return false;
  const std::string companion = companionPath();
  HfsFile file;
  return file.check(file_.c_str(), companion.empty() ? nullptr : companion.c_str());
}

bool OutlineFile::readType1(std::string& out) {
  out.clear();
  if (!locate()) return false;
  const std::string companion = companionPath();
  HfsFile file;
  if (!file.open(file_.c_str(), companion.empty() ? nullptr : companion.c_str())) return false;
  // open also succeeds on an empty fork; leaving here avoids the error line load would log for it.
  if (file.resourceFork().empty()) return false;
  ResourceFork fork;
  if (!fork.load(file.forkImage(), file_)) return false;
  return joinPostResources(fork, out, file_);
}

}  // namespace mac
