#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// The window's bridges to a freedesktop desktop: showing a file or folder
// in the file manager, the applications that open a file (from the desktop
// entries and the MIME associations) and launching one of them, and the
// web addresses a font names. No command text is ever built: paths travel
// as D-Bus arguments, URLs or argument vectors.
namespace desktop {

// Shows the file selected in its folder, or the folder itself, through the
// file manager's org.freedesktop.FileManager1 service on the session bus;
// without that service (or without a bus) the folder is opened with the
// desktop's handler, and where there is none either a message over `parent`
// names the folder. The call does not wait for the file manager. An empty
// path does nothing.
void reveal(const QString& path, QWidget* parent);

// What Reveal Results shows: the folder the last conversion wrote to, else
// (results beside their sources) the folder of the last file written;
// empty when nothing was written.
QString resultsToReveal(const QString& resultsFolder, const QString& lastWrittenFile);

// The web address a font's link field names, or an invalid URL when it
// must not be opened: "http://" and "https://" (any case) stay as they are,
// a text without a scheme (a host name, "host:port/...") gets "http://" in
// front, and every other scheme ("file:", "javascript:", "mailto:" ...) is
// refused, as is a text that does not make a URL with a host.
QUrl creditLinkUrl(const QString& text);

// The desktop entries (by file path) of the applications that open the
// file: the default of the MIME associations first when there is one, then
// the associations added by the user and the entries that list the file's
// MIME type; hidden and NoDisplay entries and entries whose TryExec is
// missing are left out. Returns the default (empty when none).
QString openWithApplications(const QString& file, QStringList& applications);

// The entry's name in the user's language, else its Name; the file name
// without its extension when the entry has none.
QString applicationName(const QString& desktopEntry);

// The argument vector of the entry's Exec line for opening the file: its
// quoting undone, %f %F %u %U replaced by the file's path as one argument,
// %i, %c and %k by the icon option, the name and the entry's path, %% by
// "%", the deprecated codes dropped; the path is appended when the line
// names no file. Empty when the entry has no Exec line.
QStringList launchArguments(const QString& desktopEntry, const QString& file);

// Starts the entry's program on the file, detached; false when the entry
// or its program is missing.
bool launch(const QString& desktopEntry, const QString& file);

}  // namespace desktop
