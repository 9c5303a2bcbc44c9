#include "appmodel/sourcewalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using Identity = std::pair<dev_t, ino_t>;

// The real entry behind a path; false when it cannot be looked at.
bool identityOf(const QString& path, Identity& identity) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

bool isWalkedFolder(const QFileInfo& info) {
  return info.isDir() && canonicalSuffix(info.filePath()).compare(QLatin1String("ufo"), Qt::CaseInsensitive) != 0;
}

struct Entry {
  QString path;       // as it is read: canonical below the paths given
  QString shownPath;  // where it was met, for the log
};

// A folder's entries, canonical, in the order the file system lists them.
std::vector<Entry> folderEntries(const QString& folder) {
  std::vector<Entry> entries;
  const QFileInfoList infos =
      QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& info : infos) {
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) entries.push_back({canonical, info.filePath()});
  }
  return entries;
}

}  // namespace

QString canonicalSuffix(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return QString();
  return QFileInfo(canonical).suffix();
}

SourceWalk walkSources(const QStringList& paths) {
  SourceWalk walk;
  // Each real entry visited, with the path it was first met under.
  std::map<Identity, QString> visited;
  // Entries still to visit, the next one last.
  std::vector<Entry> pending;
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) pending.push_back({*it, *it});
  while (!pending.empty()) {
    const Entry entry = std::move(pending.back());
    pending.pop_back();
    Identity identity;
    if (!identityOf(entry.path, identity)) {
      walk.files.append(entry.path);
      continue;
    }
    if (const auto [first, added] = visited.emplace(identity, entry.path); !added) {
      const QFileInfo met(entry.shownPath);
      // A second name of a file (a hard link) is skipped as a link is, and
      // named as one too: nothing is read twice, nothing left in silence.
      if (met.isSymLink())
        walk.skippedLinks.append({met.filePath(), QFileInfo(entry.path).canonicalFilePath(), true});
      else if (!met.isDir() && QFileInfo(first->second).canonicalFilePath() != entry.path)
        walk.skippedLinks.append({met.filePath(), first->second, false});
      continue;
    }
    const QFileInfo info(entry.path);
    if (!isWalkedFolder(info)) {
      walk.files.append(entry.path);
      continue;
    }
    std::vector<Entry> entries = folderEntries(entry.path);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(std::move(*it));
  }
  return walk;
}
