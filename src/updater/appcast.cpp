/*
 * Picks the release with the highest version out of an RSS feed and prepares it for display.
 * newestRelease checks the size, lets readItems collect the raw text of the items in one streaming
 * pass, and compares their parsed versions. Only the winner's description then goes through
 * plainTextOfHtml and its addresses through webAddress. Failures leave as FeedError exceptions,
 * and the functions share no state beyond their arguments and results.
 */
#include "updater/appcast.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

#include "updater/feederror.h"
#include "updater/updatelimits.h"

namespace fv {

namespace {

// The text fields of an item that are kept.
enum class Field { None, Title, Link, Description, NotesLink, Version, ShortVersion };

// The enclosure's values are kept apart from the elements' because they are fallbacks:
// newestRelease turns to them where the element gives nothing usable, whichever of the two came
// first in the item.
struct RawItem {
  QString title, link, description, notesLink, version, shortVersion;
  QString enclosureUrl, enclosureVersion, enclosureShortVersion;
};

// The namespace is tested before the name, and by its URI, so a feed may bind it to another
// prefix. An atom:link inside an item gives None and cannot overwrite the item's own link.
Field fieldOf(const QXmlStreamReader& xml) {
  const QStringView ns = xml.namespaceUri();
  const QStringView name = xml.name();
  if (ns.isEmpty()) {
    if (name == u"title") return Field::Title;
    if (name == u"link") return Field::Link;
    if (name == u"description") return Field::Description;
    return Field::None;
  }
  if (ns != QLatin1String(kSparkleNamespace)) return Field::None;
  if (name == u"releaseNotesLink") return Field::NotesLink;
  if (name == u"version") return Field::Version;
  if (name == u"shortVersionString") return Field::ShortVersion;
  return Field::None;
}

// The pointer leads into item and holds only while that item stays where it is. Null for None
// tells readItems to collect no text.
QString* textOf(RawItem& item, Field field) {
  switch (field) {
    case Field::Title: return &item.title;
    case Field::Link: return &item.link;
    case Field::Description: return &item.description;
    case Field::NotesLink: return &item.notesLink;
    case Field::Version: return &item.version;
    case Field::ShortVersion: return &item.shortVersion;
    case Field::None: break;
  }
  return nullptr;
}

// Position is judged by depth, the number of open elements: rss is 1, channel 2, item 3 and an
// item's fields 4. An item element elsewhere is ignored.
std::vector<RawItem> readItems(const QByteArray& feed) {
  QXmlStreamReader xml(feed);
  std::vector<RawItem> items;
  int depth = 0;
  bool inChannel = false;
  // Both pointers lead into the vector, whose growth may move its elements. That works because a
  // new item starts only at depth 3, after the end of the previous one has cleared them.
  RawItem* item = nullptr;
  QString* text = nullptr;
  int textDepth = 0;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        // A document type may only name itself: declared entities would be
        // expanded where they are used (the "billion laughs" document grows
        // a few hundred bytes into gigabytes), so none is accepted.
        if (!xml.entityDeclarations().isEmpty() || xml.text().contains(QLatin1String("<!ENTITY")))
          throw FeedError(FeedError::Entities, QStringLiteral("The feed declares XML entities, which are not accepted."));
        break;
      case QXmlStreamReader::EntityReference:
        throw FeedError(FeedError::Entities, QStringLiteral("The feed uses an XML entity, which is not accepted."));
      case QXmlStreamReader::StartElement:
        // Counted before the tests below, so the root has depth 1 and exactly kMaxFeedDepth levels
        // still pass.
        if (++depth > kMaxFeedDepth)
          throw FeedError(FeedError::TooDeep,
                          QStringLiteral("The feed nests elements more than %1 deep.").arg(kMaxFeedDepth));
        if (depth == 1 && (xml.name() != u"rss" || !xml.namespaceUri().isEmpty()))
          throw FeedError(FeedError::NotAppcast,
                          QStringLiteral("The document is not an RSS feed (its root element is <%1>).")
                              .arg(xml.qualifiedName().toString()));
        if (depth == 2) inChannel = xml.name() == u"channel" && xml.namespaceUri().isEmpty();
        if (depth == 3 && inChannel && xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
          items.emplace_back();
          item = &items.back();
        }
        // Only direct children of the item are fields. A title inside a description's markup has
        // depth 5 or more, so its text goes to the description.
        if (depth == 4 && item) {
          if (xml.name() == u"enclosure" && xml.namespaceUri().isEmpty()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            item->enclosureUrl = attributes.value(QLatin1String("url")).toString();
            item->enclosureVersion = attributes.value(QLatin1String(kSparkleNamespace), QLatin1String("version")).toString();
            item->enclosureShortVersion =
                attributes.value(QLatin1String(kSparkleNamespace), QLatin1String("shortVersionString")).toString();
          } else if ((text = textOf(*item, fieldOf(xml)))) {
            // A repeated element replaces the earlier text instead of adding to it.
            text->clear();
            textDepth = depth;
          }
        }
        break;
      case QXmlStreamReader::EndElement:
        // Compared before depth is lowered, so start and end of a field see the same number. In
        // <description><p>a</p>b</description> the p ends at depth 5 while textDepth is 4, and "b"
        // is still collected.
        if (depth == textDepth) text = nullptr, textDepth = 0;
        if (depth == 3) item = nullptr;
        if (depth == 2) inChannel = false;
        --depth;
        break;
      case QXmlStreamReader::Characters:
        // A field's text, with that of any markup inside it (a description
        // written as XHTML rather than escaped).
        if (text) text->append(xml.text());
        break;
      default:
        break;
    }
  }
  // An error also ends the loop above, so the items read up to it are dropped here: a feed cut off
  // halfway does not pass for a complete one.
  if (xml.hasError())
    throw FeedError(FeedError::NotXml, QStringLiteral("The feed is not well-formed XML (line %1: %2).")
                                           .arg(xml.lineNumber())
                                           .arg(xml.errorString()));
  return items;
}

// Takes the name without its ampersand and semicolon. An empty result means "not a reference", and
// the caller then keeps the characters as written.
QString decodeReference(QStringView name) {
  if (name == u"amp") return QStringLiteral("&");
  if (name == u"lt") return QStringLiteral("<");
  if (name == u"gt") return QStringLiteral(">");
  if (name == u"quot") return QStringLiteral("\"");
  if (name == u"apos") return QStringLiteral("'");
  if (name == u"nbsp") return QStringLiteral(" ");
  if (name.size() >= 2 && name[0] == u'#') {
    bool ok = false;
    // "#x41" is read as 41 in base 16 and "#65" as 65 in base 10; both give "A". A bare "#x"
    // leaves no digits, so ok stays false.
    const uint code = name[1] == u'x' || name[1] == u'X' ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      const char32_t c = code;
      return QString::fromUcs4(&c, 1);
    }
  }
  return {};
}

// Tags after which the text continues on a new line.
bool breaksLine(QStringView tag) {
  static const char* const kBlocks[] = {"br", "p", "div", "li", "ul", "ol", "tr", "h1", "h2",
                                        "h3", "h4", "h5", "h6", "pre", "blockquote", "hr", "table"};
  for (const char* block : kBlocks)
    if (tag.compare(QLatin1String(block), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// Works in two passes: the first writes text, line breaks and gap marks to out, the second settles
// the lines. "<p>One</p><p>Two</p>" splits into an empty line, One, a gap, an empty line, Two, a
// gap and an empty line, and ends as One, one empty line, Two.
QString plainTextOfHtml(const QString& source) {
  // Marks a paragraph's end until lines are settled; taken out of the text.
  const QChar kGap(0xE000);
  QString html = source;
  html.remove(kGap);
  const bool markup = html.contains(QLatin1Char('<'));
  QString out;
  out.reserve(html.size());
  const qsizetype n = html.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = html[i];
    if (markup && c == QLatin1Char('<')) {
      if (QStringView(html).mid(i).startsWith(QLatin1String("<!--"))) {
        // The search starts behind the opening four characters, so their dashes cannot count as
        // the end. A comment that is never closed drops the rest.
        const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
        i = end < 0 ? n : end + 3;
        continue;
      }
      const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
      if (end < 0) break;  // an unfinished tag ends the text
      QStringView tag = QStringView(html).mid(i + 1, end - i - 1).trimmed();
      const bool closing = tag.startsWith(u'/');
      if (closing) tag = tag.mid(1).trimmed();
      // The name stops at the first character that is no letter or digit: "br/" gives "br" and "h2
      // class=x" gives "h2".
      qsizetype nameEnd = 0;
      while (nameEnd < tag.size() && tag[nameEnd].isLetterOrNumber()) ++nameEnd;
      const QStringView name = tag.left(nameEnd);
      i = end + 1;
      if (!closing && (name.compare(u"script", Qt::CaseInsensitive) == 0 ||
                       name.compare(u"style", Qt::CaseInsensitive) == 0)) {
        // The content is jumped over as a whole, because a "<" in a script would otherwise be read
        // as a tag. Without a closing tag the rest of the text is dropped.
        const qsizetype close = html.indexOf(QLatin1String("</") + name.toString(), i, Qt::CaseInsensitive);
        const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(QLatin1Char('>'), close);
        i = closeEnd < 0 ? n : closeEnd + 1;
        continue;
      }
      // A block starts a line; the end of a paragraph, heading or list
      // leaves an empty line after it (a list item or row does not).
      if (breaksLine(name)) {
        // The end of these adds nothing, since the next one's start breaks the line: two list
        // items stand on adjacent lines.
        const bool item = name.compare(u"li", Qt::CaseInsensitive) == 0 ||
                          name.compare(u"tr", Qt::CaseInsensitive) == 0 ||
                          name.compare(u"br", Qt::CaseInsensitive) == 0;
        if (!closing)
          out.append(QLatin1Char('\n'));
        else if (!item)
          out.append(QLatin1Char('\n')).append(kGap).append(QLatin1Char('\n'));
      }
      if (!closing && name.compare(u"li", Qt::CaseInsensitive) == 0) out.append(QStringLiteral("• "));
      continue;
    }
    if (c == QLatin1Char('&')) {
      // References are short; looking further would make "&&&…" quadratic.
      const qsizetype found = QStringView(html).mid(i + 1, 10).indexOf(u';');
      const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
      if (semicolon > i + 1) {
        const QString decoded = decodeReference(QStringView(html).mid(i + 1, semicolon - i - 1));
        if (!decoded.isEmpty()) {
          // Decoded text goes straight to out and is not scanned again: "&lt;b&gt;" shows as <b>
          // instead of acting as a tag.
          out.append(decoded);
          i = semicolon + 1;
          continue;
        }
      }
    }
    // In markup, line ends of the source are spaces; plain text keeps them.
    out.append(markup && c.isSpace() ? QChar(QLatin1Char(' ')) : c);
    ++i;
  }
  // Each line trimmed, runs of spaces as one, at most one empty line in a
  // row. In markup only a paragraph's end makes an empty line: the white
  // space between tags makes none.
  QStringList lines;
  // Starts as true so that empty lines at the top are dropped.
  bool lastEmpty = true;
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    const bool gap = markup && line.contains(kGap);
    const QString simple = gap ? QString() : markup ? line.simplified() : line.trimmed();
    if (simple.isEmpty() && (lastEmpty || (markup && !gap))) continue;
    lines.append(simple);
    lastEmpty = simple.isEmpty();
  }
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}

// Malformed text, a missing host and a foreign scheme all give the same empty URL, so callers need
// only isEmpty(). "mailto:a@b" parses but has no host.
QUrl webAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

AppcastItem newestRelease(const QByteArray& feed) {
  if (feed.size() > kMaxFeedBytes)
    throw FeedError::tooLarge();
  const std::vector<RawItem> items = readItems(feed);
  if (items.empty()) throw FeedError(FeedError::NotAppcast, QStringLiteral("The feed lists no release."));

  const RawItem* newest = nullptr;
  Version newestVersion;
  QString badVersion;
  bool anyBad = false;
  for (const RawItem& item : items) {
    // The enclosure steps in only for a blank element. An element with text that does not parse
    // makes the item unusable, even if its enclosure has a good version.
    const QString& text = !item.version.trimmed().isEmpty() ? item.version : item.enclosureVersion;
    if (text.trimmed().isEmpty()) continue;
    const std::optional<Version> version = Version::parse(text);
    if (!version) {
      if (!anyBad) badVersion = text.trimmed();
      anyBad = true;
      continue;
    }
    // The strict comparison keeps the item listed first when two have the same version.
    if (!newest || *version > newestVersion) {
      newest = &item;
      newestVersion = *version;
    }
  }
  if (!newest) {
    if (anyBad)
      throw FeedError(FeedError::BadVersion,
                      QStringLiteral("The feed's version \"%1\" is not a dotted number.").arg(badVersion.left(40)));
    throw FeedError(FeedError::NoVersion, QStringLiteral("No release in the feed names its version."));
  }

  AppcastItem result;
  result.title = newest->title.simplified();
  result.version = newestVersion;
  const QString& shortVersion =
      !newest->shortVersion.trimmed().isEmpty() ? newest->shortVersion : newest->enclosureShortVersion;
  result.displayVersion = !shortVersion.trimmed().isEmpty() ? shortVersion.simplified().left(40) : newestVersion.toString();
  result.notes = plainTextOfHtml(newest->description);
  result.releaseNotesLink = webAddress(newest->notesLink);
  result.downloadPage = webAddress(newest->link);
  // Also reached when the item has a link that webAddress refused.
  if (result.downloadPage.isEmpty()) result.downloadPage = webAddress(newest->enclosureUrl);
  return result;
}

}  // namespace fv
