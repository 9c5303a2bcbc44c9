#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

#include "qstringprint.h"
#include "updater/appcast.h"
#include "updater/feederror.h"
#include "updater/updatelimits.h"
#include "updater/version.h"
#include "updater/updatersupport.h"

namespace { namespace KESTREL_UNITY_ID {

using fv::FeedError;
using fv::Version;

TEST(Version, ComparesAsDottedNumbers) {
  const struct {
    const char* a;
    const char* b;
    int order;  // sign of a <=> b
  } cases[] = {
      {"4.0.10", "4.0.9", 1}, {"4.0.1", "4.0.1", 0}, {"4.0", "4.0.0", 0},  {"4.1", "4.0.99", 1},
      {"10.0", "9.9.9", 1},   {"4.0.1", "4.0.2", -1}, {"04.0.1", "4.0.1", 0}, {" 4.0.2 ", "4.0.1", 1},
      {"4.0.0.1", "4.0", 1},  {"999999999", "1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const std::optional<Version> a = Version::parse(QString::fromLatin1(c.a));
    const std::optional<Version> b = Version::parse(QString::fromLatin1(c.b));
    ASSERT_TRUE(a && b);
    const auto order = *a <=> *b;
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
  }
}

TEST(Version, RefusesWhatIsNotADottedNumber) {
  for (const char* text : {"", " ", "4.0b", "v4.0", "4..1", "4.0.", ".4", "4,0", "-1", "4.0.1-beta", "1.2.3.4.5.6.7.8.9",
                           "1234567890", "٤.٠"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Version::parse(QString::fromUtf8(text)));
  }
  EXPECT_EQ(Version::parse(QStringLiteral("4.00.10"))->toString(), QStringLiteral("4.0.10"));
}

QByteArray rss(const QByteArray& items) {
  return "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" +
         items + "</channel></rss>";
}

TEST(Appcast, PicksTheNewestReleaseAndItsFields) {
  const QByteArray feed = rss(
      "<item><title>Old</title><sparkle:version>4.0.9</sparkle:version></item>"
      "<item><title> Kestrel  4.0.10 </title><link>https://marwick.example/get</link>"
      "<sparkle:version>4.0.10</sparkle:version><sparkle:shortVersionString>4.0.10 (Ten)</sparkle:shortVersionString>"
      "<sparkle:releaseNotesLink>https://marwick.example/notes</sparkle:releaseNotesLink>"
      "<description>&lt;p&gt;Faster &amp;amp; smaller.&lt;/p&gt;</description>"
      "<enclosure url=\"https://marwick.example/k.zip\" sparkle:version=\"9.9\"/></item>"
      "<item><sparkle:version>4.0.2</sparkle:version></item>");
  const fv::AppcastItem item = fv::newestRelease(feed);
  EXPECT_EQ(item.version.toString(), QStringLiteral("4.0.10"));  // the element wins over the enclosure
  EXPECT_EQ(item.title, QStringLiteral("Kestrel 4.0.10"));
  EXPECT_EQ(item.displayVersion, QStringLiteral("4.0.10 (Ten)"));
  EXPECT_EQ(item.notes, QStringLiteral("Faster & smaller."));
  EXPECT_EQ(item.releaseNotesLink, QUrl(QStringLiteral("https://marwick.example/notes")));
  EXPECT_EQ(item.downloadPage, QUrl(QStringLiteral("https://marwick.example/get")));

  // The enclosure's version and address when the item has no element and
  // no link; a link that is not http(s) is never offered.
  const fv::AppcastItem fromEnclosure = fv::newestRelease(
      rss("<item><link>javascript:alert(1)</link><sparkle:releaseNotesLink>file:///etc/passwd</sparkle:releaseNotesLink>"
          "<enclosure url=\"http://marwick.example/k.zip\" sparkle:version=\"4.1\" sparkle:shortVersionString=\"4.1 beta\"/>"
          "</item><item><sparkle:version>not a number</sparkle:version></item>"));
  EXPECT_EQ(fromEnclosure.version.toString(), QStringLiteral("4.1"));
  EXPECT_EQ(fromEnclosure.displayVersion, QStringLiteral("4.1 beta"));
  EXPECT_EQ(fromEnclosure.downloadPage, QUrl(QStringLiteral("http://marwick.example/k.zip")));
  EXPECT_TRUE(fromEnclosure.releaseNotesLink.isEmpty());
}

TEST(Appcast, RefusesBadFeedsWithTheirReason) {
  const struct {
    const char* name;
    QByteArray feed;
    FeedError::Code code;
    const char* message;
  } cases[] = {
      {"not xml", "This is not a feed.", FeedError::NotXml, "The feed is not well-formed XML"},
      {"empty", "", FeedError::NotXml, "The feed is not well-formed XML"},
      {"cut short", rss("<item>").left(60), FeedError::NotXml, "The feed is not well-formed XML"},
      {"html page", "<html><body>Moved</body></html>", FeedError::NotAppcast,
       "The document is not an RSS feed (its root element is <html>)."},
      {"no release", rss(""), FeedError::NotAppcast, "The feed lists no release."},
      {"no version", rss("<item><title>New</title><enclosure url=\"https://m.example/k.zip\"/></item>"),
       FeedError::NoVersion, "No release in the feed names its version."},
      {"bad version", rss("<item><sparkle:version>4.0b</sparkle:version></item>"), FeedError::BadVersion,
       "The feed's version \"4.0b\" is not a dotted number."},
      {"billion laughs", updatersupport::billionLaughs(), FeedError::Entities, "The feed declares XML entities"},
      {"external entity",
       "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + rss("<item><title>&x;</title></item>"),
       FeedError::Entities, "The feed declares XML entities"},
      {"undeclared entity", rss("<item><title>&x;</title></item>"), FeedError::NotXml,
       "The feed is not well-formed XML"},
      {"deep", updatersupport::deepFeed(fv::kMaxFeedDepth), FeedError::TooDeep, "The feed nests elements more than 32 deep."},
      {"large", QByteArray(fv::kMaxFeedBytes + 1, ' ') + rss(""), FeedError::TooLarge,
       "The feed is larger than 1048576 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      fv::newestRelease(c.feed);
      ADD_FAILURE() << "accepted";
    } catch (const FeedError& e) {
      EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
  }
  // Nesting up to the limit is read (the deepest element at depth 32).
  EXPECT_EQ(fv::newestRelease(updatersupport::deepFeed(fv::kMaxFeedDepth - 3)).version.toString(),
            QStringLiteral("4.0.2"));
  // A document type that only names itself is harmless.
  EXPECT_EQ(fv::newestRelease("<!DOCTYPE rss>" + rss("<item><sparkle:version>4.0.2</sparkle:version></item>"))
                .version.toString(),
            QStringLiteral("4.0.2"));
}

TEST(Appcast, ReleaseNotesAsPlainText) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"Bug fixes.\n\nFaster  start.", "Bug fixes.\n\nFaster  start."},
      {"<h2>What's new</h2>\n<ul>\n <li>Faster\n   export</li><li>A &lt;b&gt; &amp; &#x41;&#66;</li></ul>",
       "What's new\n\n• Faster export\n• A <b> & AB"},
      {"<p>One<br/>Two</p><script>alert('x')</script><style>p{}</style><!-- note --><p>Three</p>",
       "One\nTwo\n\nThree"},
      {"<img src=\"file:///etc/passwd\">Tail &bogus; &#0; &", "Tail &bogus; &#0; &"},
      {"Unfinished <b", "Unfinished"},
      {"<ul>\n  <li>One</li>\n  <li>Two</li>\n</ul>\n\n<p>After</p>", "• One\n• Two\n\nAfter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(fv::plainTextOfHtml(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
  }
  // Linear on hostile text: ampersands without end, tags without end.
  const QString amps(400000, QLatin1Char('&'));
  EXPECT_EQ(fv::plainTextOfHtml(amps).size(), amps.size());
  EXPECT_EQ(fv::plainTextOfHtml(QStringLiteral("<x>") + QString(400000, QLatin1Char('<'))), QString());
}

}}  // namespace KESTREL_UNITY_ID
