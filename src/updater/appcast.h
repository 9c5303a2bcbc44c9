#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "updater/version.h"

namespace fv {

// One release of an appcast feed (RSS 2.0 with Sparkle's elements):
//   <rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//    <channel><item>
//     <title>, <link> (the download page), <description> (release notes),
//     <sparkle:releaseNotesLink>, <sparkle:version>, <sparkle:shortVersionString>,
//     <enclosure url="…" sparkle:version="…" sparkle:shortVersionString="…"/>
//    </item>…</channel></rss>
// The version compared is sparkle:version, the element's or else the
// enclosure's; the short version string is only shown.
struct AppcastItem {
  QString title;
  Version version;
  // What the dialogs show: the short version string, or the version.
  QString displayVersion;
  // The description as plain text (tags dropped, entities decoded).
  QString notes;
  // Only http and https addresses; empty otherwise.
  QUrl releaseNotesLink;
  // The item's link, or else the enclosure's address (http or https only):
  // the page the user's browser opens. Nothing is downloaded by the program.
  QUrl downloadPage;
};

inline constexpr char kSparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// The release of the feed with the highest version. Throws FeedError
// (TooLarge, NotXml, Entities, TooDeep, NotAppcast, NoVersion, BadVersion).
// Entities are never expanded: a document type that declares any is refused
// before its content is read. Items whose version is missing or not a
// dotted number are passed over while another item has a usable one.
AppcastItem newestRelease(const QByteArray& feed);

// Text of an HTML fragment for a plain-text view: tags dropped (script and
// style with their content), line breaks where blocks and <br> are, runs of
// white space as one space, character references decoded. Text without tags
// keeps its own lines. Nothing is fetched or interpreted.
QString plainTextOfHtml(const QString& html);

// http and https addresses pass; anything else (file:, javascript:, a
// relative address) reads as empty.
QUrl webAddress(const QString& text);

}  // namespace fv
