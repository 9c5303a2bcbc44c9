#include "app/desktoplinks.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QWidget>

#include <optional>

#include "updater/desktopopen.h"

namespace desktop {

namespace {

// D-Bus calls to a file manager that is starting up may take a while; the
// window does not wait for them, but a call that never ends is given up.
constexpr int kRevealTimeoutMs = 10000;

QString environment(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

QStringList dirList(const char* name, const QString& fallback) {
  return environment(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString dataHome() { return environment("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")); }
QString configHome() { return environment("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")); }
QStringList dataDirs() { return dirList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")); }
QStringList configDirs() { return dirList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")); }

// Undoes the escapes of a desktop-entry value (\s \n \t \r \\); a
// backslash before anything else stays, for the Exec line's own quoting.
QString unescapeValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value.at(++i);
    switch (next.unicode()) {
      case 's': out += QLatin1Char(' '); break;
      case 'n': out += QLatin1Char('\n'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case '\\': out += QLatin1Char('\\'); break;
      default:
        out += QLatin1Char('\\');
        out += next;
    }
  }
  return out;
}

// The keys of one group of an INI-like file (desktop entries and
// mimeapps.list share the syntax); later duplicates are ignored.
QHash<QString, QString> readGroup(const QString& path, const QString& group) {
  QHash<QString, QString> keys;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  // Desktop entries are small; a huge file is not one.
  if (file.size() > (1 << 20)) return keys;
  QTextStream in(&file);
  bool inGroup = false;
  const QString header = QLatin1Char('[') + group + QLatin1Char(']');
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == header;
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
  }
  return keys;
}

QStringList splitList(const QString& value) {
  QStringList out;
  for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!item.trimmed().isEmpty()) out.append(item.trimmed());
  return out;
}

bool isTrue(const QString& value) { return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

struct Entry {
  QString path;
  QHash<QString, QString> keys;
};

bool executableExists(const QString& program) {
  if (program.contains(QLatin1Char('/'))) return QFileInfo(program).isExecutable();
  return !QStandardPaths::findExecutable(program).isEmpty();
}

// An entry the Open With list may offer.
bool usable(const Entry& entry) {
  const auto& k = entry.keys;
  if (k.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application")) return false;
  if (isTrue(k.value(QStringLiteral("Hidden"))) || isTrue(k.value(QStringLiteral("NoDisplay")))) return false;
  if (k.value(QStringLiteral("Exec")).isEmpty()) return false;
  const QString tryExec = unescapeValue(k.value(QStringLiteral("TryExec")));
  return tryExec.isEmpty() || executableExists(tryExec);
}

// Every desktop entry by its id (its path below applications/ with "/"
// turned into "-"), the user's folder first: the first entry of an id wins,
// so a hidden entry of the user hides the system's. Also the ids that list
// each MIME type, in folder order. Built again when a folder or an
// association file changes.
struct Index {
  QString stamp;
  QHash<QString, Entry> entries;
  QHash<QString, QStringList> byType;
  // From the association files, in their order of precedence.
  QList<QHash<QString, QString>> defaults;
  QList<QHash<QString, QString>> added;
  QList<QHash<QString, QString>> removed;
};

QStringList applicationFolders() {
  QStringList folders{dataHome() + QStringLiteral("/applications")};
  for (const QString& dir : dataDirs()) folders.append(dir + QStringLiteral("/applications"));
  return folders;
}

QStringList associationFiles() {
  QStringList desktops;
  for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    desktops.append(d.toLower());
  QStringList folders{configHome()};
  folders += configDirs();
  folders.append(dataHome() + QStringLiteral("/applications"));
  for (const QString& dir : dataDirs()) folders.append(dir + QStringLiteral("/applications"));
  QStringList files;
  for (const QString& folder : folders) {
    for (const QString& d : desktops) files.append(folder + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list"));
    files.append(folder + QStringLiteral("/mimeapps.list"));
  }
  return files;
}

// What the index was built from: the folders and files with their times.
QString indexStamp() {
  QString stamp = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  for (const QStringList& paths : {applicationFolders(), associationFiles()})
    for (const QString& path : paths) {
      const QFileInfo info(path);
      stamp += QLatin1Char('\n') + path;
      if (info.exists()) stamp += QLatin1Char('@') + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
  return stamp;
}

QString canonicalType(const QMimeDatabase& db, const QString& name) {
  const QMimeType type = db.mimeTypeForName(name);
  return type.isValid() ? type.name() : name;
}

const Index& index() {
  static Index cached;
  const QString stamp = indexStamp();
  if (!cached.stamp.isEmpty() && cached.stamp == stamp) return cached;
  Index built;
  built.stamp = stamp;
  const QMimeDatabase db;
  for (const QString& folder : applicationFolders()) {
    const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) found.append(it.next());
    // The directory order is the file system's; sorting keeps lists stable.
    found.sort();
    for (const QString& path : found) {
      QString id = QFileInfo(path).absoluteFilePath().mid(root.size());
      id.replace(QLatin1Char('/'), QLatin1Char('-'));
      if (built.entries.contains(id)) continue;
      Entry entry{path, readGroup(path, QStringLiteral("Desktop Entry"))};
      for (const QString& type : splitList(entry.keys.value(QStringLiteral("MimeType"))))
        built.byType[canonicalType(db, type)].append(id);
      built.entries.insert(id, entry);
    }
  }
  for (const QString& file : associationFiles()) {
    if (!QFileInfo(file).isFile()) continue;
    built.defaults.append(readGroup(file, QStringLiteral("Default Applications")));
    built.added.append(readGroup(file, QStringLiteral("Added Associations")));
    built.removed.append(readGroup(file, QStringLiteral("Removed Associations")));
  }
  cached = std::move(built);
  return cached;
}

// The ids an association group gives for the type, under its canonical
// name or any alias.
QStringList idsFor(const QHash<QString, QString>& group, const QMimeType& type) {
  QStringList ids;
  QStringList names{type.name()};
  names += type.aliases();
  for (const QString& name : names) ids += splitList(group.value(name));
  return ids;
}

std::optional<QString> usablePath(const Index& idx, const QString& id) {
  const auto it = idx.entries.constFind(id);
  if (it == idx.entries.cend() || !usable(it.value())) return std::nullopt;
  return it.value().path;
}

// A local name of a key ("Name[de_DE]", "Name[de]"), else the key itself.
QString localized(const QHash<QString, QString>& keys, const QString& key) {
  const QString locale = QLocale().name();
  for (const QString& variant : {locale, locale.section(QLatin1Char('_'), 0, 0)}) {
    const QString value = keys.value(key + QLatin1Char('[') + variant + QLatin1Char(']'));
    if (!value.isEmpty()) return unescapeValue(value);
  }
  return unescapeValue(keys.value(key));
}

// The Exec line split as a shell would, without running one: blanks
// separate arguments; inside double quotes a backslash keeps the next of
// " ` $ \ literal; outside quotes a backslash keeps the next character.
QStringList splitExec(const QString& exec) {
  QStringList args;
  QString current;
  bool inArg = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                 QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
        current += exec.at(++i);
      } else {
        current += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      inArg = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inArg) args.append(current);
      current.clear();
      inArg = false;
    } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
      current += exec.at(++i);
      inArg = true;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args.append(current);
  return args;
}

}  // namespace

void reveal(const QString& path, QWidget* parent) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  const bool folder = info.isDir();
  const QUrl fallback = QUrl::fromLocalFile(folder ? info.absoluteFilePath() : info.absolutePath());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openOrSay(fallback, parent);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
  // The path goes as a URL argument: no quoting, whatever the name holds.
  call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRevealTimeoutMs), QCoreApplication::instance());
  // The answer may come after the window has gone: the message then has
  // no parent.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [fallback, owner = QPointer<QWidget>(parent)](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     if (w->isError()) openOrSay(fallback, owner);
                   });
}

QString resultsToReveal(const QString& resultsFolder, const QString& lastWrittenFile) {
  if (!resultsFolder.isEmpty()) return resultsFolder;
  if (lastWrittenFile.isEmpty()) return QString();
  return QFileInfo(lastWrittenFile).absolutePath();
}

QUrl creditLinkUrl(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QUrl();
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
  QString candidate = t;
  const QRegularExpressionMatch m = scheme.match(t);
  const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
  // "host:8080/path" names a port, not a scheme.
  static const QRegularExpression port(QStringLiteral("^[0-9]+(/.*)?$"));
  if (name == QLatin1String("http") || name == QLatin1String("https")) {
    if (!m.captured(2).startsWith(QLatin1String("//"))) return QUrl();
  } else if (m.hasMatch() && !port.match(m.captured(2)).hasMatch()) {
    return QUrl();
  } else {
    candidate = QStringLiteral("http://") + t;
  }
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return QUrl();
  const QString s = url.scheme().toLower();
  if (s != QLatin1String("http") && s != QLatin1String("https")) return QUrl();
  return url;
}

QString openWithApplications(const QString& file, QStringList& applications) {
  applications.clear();
  if (!QFileInfo::exists(file)) return QString();
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(file);
  if (!type.isValid()) return QString();
  const Index& idx = index();

  QStringList removed;
  for (const auto& group : idx.removed) removed += idsFor(group, type);

  QString preferred;
  for (const auto& group : idx.defaults) {
    for (const QString& id : idsFor(group, type))
      if (std::optional<QString> path = usablePath(idx, id)) {
        preferred = *path;
        break;
      }
    if (!preferred.isEmpty()) break;
  }

  QStringList ids;
  for (const auto& group : idx.added) ids += idsFor(group, type);
  ids += idx.byType.value(type.name());
  for (const QString& id : ids) {
    if (removed.contains(id)) continue;
    if (std::optional<QString> path = usablePath(idx, id)) applications.append(*path);
  }
  applications.removeDuplicates();
  return preferred;
}

QString applicationName(const QString& desktopEntry) {
  const QString name = localized(readGroup(desktopEntry, QStringLiteral("Desktop Entry")), QStringLiteral("Name"));
  return name.isEmpty() ? QFileInfo(desktopEntry).completeBaseName() : name;
}

QStringList launchArguments(const QString& desktopEntry, const QString& file) {
  const QHash<QString, QString> keys = readGroup(desktopEntry, QStringLiteral("Desktop Entry"));
  const QString exec = unescapeValue(keys.value(QStringLiteral("Exec")));
  if (exec.isEmpty()) return {};
  const QString icon = unescapeValue(keys.value(QStringLiteral("Icon")));
  const QString name = localized(keys, QStringLiteral("Name"));
  QStringList out;
  bool namedFile = false;
  for (const QString& arg : splitExec(exec)) {
    // A field code alone makes whole arguments (or none).
    if (arg == QLatin1String("%f") || arg == QLatin1String("%F") || arg == QLatin1String("%u") ||
        arg == QLatin1String("%U")) {
      if (!namedFile) out.append(file);
      namedFile = true;
      continue;
    }
    if (arg == QLatin1String("%i")) {
      if (!icon.isEmpty()) out << QStringLiteral("--icon") << icon;
      continue;
    }
    // Codes inside an argument: one pass, so that the text put in is
    // never read as codes again.
    QString expanded;
    for (qsizetype i = 0; i < arg.size(); ++i) {
      if (arg.at(i) != QLatin1Char('%') || i + 1 == arg.size()) {
        expanded += arg.at(i);
        continue;
      }
      switch (arg.at(++i).unicode()) {
        case '%': expanded += QLatin1Char('%'); break;
        case 'f': case 'F': case 'u': case 'U':
          expanded += file;
          namedFile = true;
          break;
        case 'c': expanded += name; break;
        case 'k': expanded += desktopEntry; break;
        default: break;  // deprecated or unknown codes expand to nothing
      }
    }
    // A deprecated code alone leaves no argument behind.
    if (expanded.isEmpty() && arg.size() == 2 && arg.startsWith(QLatin1Char('%'))) continue;
    out.append(expanded);
  }
  if (!namedFile) out.append(file);
  if (out.isEmpty() || out.first().isEmpty()) return {};
  return out;
}

bool launch(const QString& desktopEntry, const QString& file) {
  if (!QFileInfo(desktopEntry).isFile()) return false;
  QStringList args = launchArguments(desktopEntry, file);
  if (args.isEmpty() || !executableExists(args.first())) return false;
  const QString program = args.takeFirst();
  return QProcess::startDetached(program, args);
}

}  // namespace desktop
