#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "qstringprint.h"
#include "testsupport.h"
#include "updater/fvupdater.h"
#include "updater/fvupdatewindow.h"
#include "updater/updatelimits.h"
#include "updater/updatersupport.h"

namespace { namespace KESTREL_UNITY_ID {

using updatersupport::FeedServer;
using updatersupport::Route;
using Outcome = FvUpdater::Outcome;

// The update kit's log lines written while it lives (Qt's own notes, such
// as the offscreen platform's, are not).
class LogCapture {
 public:
  LogCapture() {
    lines_ = &lines;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
      if (context.category && QLatin1String(context.category) == QLatin1String("kestrel.update")) lines_->append(text);
    });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    lines_ = nullptr;
  }
  QStringList lines;

 private:
  static inline QStringList* lines_ = nullptr;
  QtMessageHandler previous_;
};

struct Checked {
  FvUpdater::Result result;
  QPointer<QWidget> window;
  QStringList log;
};

// One check to its end (the signal), with what it showed and logged.
Checked check(FvUpdater& updater, bool interactive) {
  LogCapture log;
  QSignalSpy finished(&updater, &FvUpdater::checkFinished);
  if (interactive)
    updater.CheckForUpdatesNotSilent();
  else
    updater.CheckForUpdatesSilent();
  if (finished.isEmpty()) finished.wait(20000);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(updater.isChecking());
  return {updater.lastResult(), updater.window(), log.lines};
}

void storeSkipped(const char* version) {
  QSettings settings;
  if (version)
    settings.setValue(FvUpdater::kSkippedVersionKey, QString::fromLatin1(version));
  else
    settings.remove(FvUpdater::kSkippedVersionKey);
}

TEST(FvUpdater, ShowsANewerVersionOnlyWhenThereIsOne) {
  FeedServer server;
  ASSERT_TRUE(server.listening());
  const struct {
    const char* feed;
    const char* skipped;
    bool interactive;
    Outcome outcome;
    const char* shown;  // window class, or null
  } cases[] = {
      {"4.0.2", nullptr, false, Outcome::Newer, "FvUpdateWindow"},
      {"4.0.2", nullptr, true, Outcome::Newer, "FvUpdateWindow"},
      {"4.0.10", nullptr, false, Outcome::Newer, "FvUpdateWindow"},
      {"4.0.1", nullptr, false, Outcome::UpToDate, nullptr},
      {"4.0.1", nullptr, true, Outcome::UpToDate, "QMessageBox"},
      {"4.0.0", nullptr, false, Outcome::UpToDate, nullptr},
      {"3.9.12", nullptr, true, Outcome::UpToDate, "QMessageBox"},
      {"4.0.2", "4.0.2", false, Outcome::Skipped, nullptr},
      {"4.0.2", "4.0.2", true, Outcome::Newer, "FvUpdateWindow"},
      {"4.0.3", "4.0.2", false, Outcome::Newer, "FvUpdateWindow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.feed) + (c.skipped ? " skipped " : " ") + (c.interactive ? "asked" : "silent"));
    storeSkipped(c.skipped);
    server.feed(QStringLiteral("/appcast.xml"), updatersupport::appcast(c.feed));
    server.requests.clear();
    FvUpdater updater;
    updater.SetFeedURL(server.url(QStringLiteral("/appcast.xml")));
    const Checked got = check(updater, c.interactive);
    EXPECT_EQ(got.result.outcome, c.outcome) << got.result.error.toStdString();
    EXPECT_EQ(got.result.version, QString::fromLatin1(c.feed));
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/appcast.xml")});
    EXPECT_TRUE(got.log.isEmpty()) << got.log.join('\n').toStdString();
    if (!c.shown) {
      EXPECT_FALSE(got.window);
      continue;
    }
    ASSERT_TRUE(got.window);
    EXPECT_EQ(QString::fromLatin1(got.window->metaObject()->className()), QString::fromLatin1(c.shown));
    EXPECT_TRUE(got.window->isVisible());
    EXPECT_EQ(got.window->windowTitle(), QStringLiteral("Software Update"));
    // Asked for from the (modal) preferences, the answer takes the input;
    // news found silently leaves the main window free.
    EXPECT_EQ(got.window->windowModality(), c.interactive ? Qt::ApplicationModal : Qt::NonModal);
    if (auto* news = qobject_cast<FvUpdateWindow*>(got.window.data())) {
      EXPECT_TRUE(news->info->text().contains(QStringLiteral("Kestrel4 %1 is now available; you have 4.0.1")
                                                   .arg(QString::fromLatin1(c.feed))))
          << news->info->text().toStdString();
    } else {
      auto* box = qobject_cast<QMessageBox*>(got.window.data());
      ASSERT_TRUE(box);
      EXPECT_EQ(box->text(), QStringLiteral("You're up to date!"));
      EXPECT_EQ(box->informativeText(), QStringLiteral("Kestrel4 4.0.1 is the newest version available."));
    }
  }
  storeSkipped(nullptr);
}

TEST(FvUpdater, BadAnswersAreOneLogLineOrTheReasonWhenAsked) {
  FeedServer server;
  ASSERT_TRUE(server.listening());
  const QByteArray large = updatersupport::appcast("4.0.2", QByteArray(fv::kMaxFeedBytes, 'x'));
  server.feed(QStringLiteral("/not-xml"), "Hello, this is no feed.");
  server.route(QStringLiteral("/large"), Route{200, large, {}, false, false});
  server.route(QStringLiteral("/large-unsized"), Route{200, large, {}, true, false});
  server.feed(QStringLiteral("/deep"), updatersupport::deepFeed(100));
  server.feed(QStringLiteral("/laughs"), updatersupport::billionLaughs());
  server.feed(QStringLiteral("/no-version"), QByteArray(updatersupport::appcast("4.0.2")).replace(" sparkle:version=\"4.0.2\"", ""));
  server.feed(QStringLiteral("/bad-version"), updatersupport::appcast("4.0.2-beta"));
  server.route(QStringLiteral("/broken"), Route{500, "oops", {}, false, false});
  // A loop of ten addresses, so that a request Qt's transport sends again
  // (it may, when a connection closes under it) is not counted as a redirect
  // followed.
  for (int i = 0; i < 10; ++i)
    server.route(QStringLiteral("/loop%1").arg(i),
                 Route{302, {}, {{"Location", "/loop" + QByteArray::number((i + 1) % 10)}}, false, false});
  server.route(QStringLiteral("/to-file"), Route{302, {}, {{"Location", "file:///etc/passwd"}}, false, false});
  server.route(QStringLiteral("/silent"), Route{200, {}, {}, false, true});
  const struct {
    const char* name;
    QUrl feed;
    fv::FeedError::Code code;
    const char* reason;
  } cases[] = {
      {"not xml", server.url("/not-xml"), fv::FeedError::NotXml, "The feed is not well-formed XML (line 1:"},
      {"large", server.url("/large"), fv::FeedError::TooLarge, "The feed is larger than 1048576 bytes."},
      {"large, no length", server.url("/large-unsized"), fv::FeedError::TooLarge,
       "The feed is larger than 1048576 bytes."},
      {"deep", server.url("/deep"), fv::FeedError::TooDeep, "The feed nests elements more than 32 deep."},
      {"entities", server.url("/laughs"), fv::FeedError::Entities, "The feed declares XML entities"},
      {"no version", server.url("/no-version"), fv::FeedError::NoVersion, "No release in the feed names its version."},
      {"bad version", server.url("/bad-version"), fv::FeedError::BadVersion,
       "The feed's version \"4.0.2-beta\" is not a dotted number."},
      {"404", server.url("/missing"), fv::FeedError::HttpStatus, "The server answered 404 Not Found."},
      {"500", server.url("/broken"), fv::FeedError::HttpStatus, "The server answered 500 Internal Server Error."},
      {"redirect loop", server.url("/loop0"), fv::FeedError::TooManyRedirects, "The server redirected more than 5 times."},
      {"redirect to a file", server.url("/to-file"), fv::FeedError::Address, "The server redirected to \"file:///etc/passwd\""},
      {"no answer", server.url("/silent"), fv::FeedError::Timeout, "The server did not answer within 0.3 seconds."},
      {"file address", QUrl("file:///etc/passwd"), fv::FeedError::Address, "The feed address \"file:///etc/passwd\" is not"},
      {"no address", QUrl(), fv::FeedError::Address, "The feed address \"\" is not an http or https address."},
  };
  for (const auto& c : cases) {
    for (bool interactive : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interactive ? ", asked" : ", silent"));
      server.requests.clear();
      FvUpdater updater;
      updater.SetFeedURL(c.feed);
      updater.setTimeout(300);
      const Checked got = check(updater, interactive);
      EXPECT_EQ(got.result.outcome, Outcome::Failed);
      EXPECT_EQ(got.result.code, c.code) << got.result.error.toStdString();
      EXPECT_TRUE(got.result.error.startsWith(QString::fromUtf8(c.reason))) << got.result.error.toStdString();
      // The addresses asked for: the feed's and those of the redirects followed.
      EXPECT_LE(QSet<QString>(server.requests.begin(), server.requests.end()).size(), fv::kMaxRedirects + 1)
          << server.requests.join(' ').toStdString();
      // One line, naming the feed and the reason.
      ASSERT_EQ(got.log.size(), 1) << got.log.join('\n').toStdString();
      EXPECT_EQ(got.log[0], QStringLiteral("Update check of %1 failed: %2")
                                .arg(c.feed.toDisplayString(), got.result.error));
      if (!interactive) {
        EXPECT_FALSE(got.window);
        continue;
      }
      auto* box = qobject_cast<QMessageBox*>(got.window.data());
      ASSERT_TRUE(box);
      EXPECT_TRUE(box->isVisible());
      EXPECT_EQ(box->text(), QStringLiteral("Could not check for updates."));
      EXPECT_EQ(box->informativeText(), got.result.error);
    }
  }
}

TEST(FvUpdater, OneCheckAtATimeAndTheUsersQuestionIsAnswered) {
  FeedServer server;
  server.feed(QStringLiteral("/appcast.xml"), updatersupport::appcast("4.0.1"));
  FvUpdater updater;
  updater.SetFeedURL(server.url(QStringLiteral("/appcast.xml")));
  QSignalSpy finished(&updater, &FvUpdater::checkFinished);
  EXPECT_TRUE(updater.CheckForUpdatesSilent());
  EXPECT_TRUE(updater.isChecking());
  // Asked while the silent check runs: no second request, and the answer
  // is shown as asked.
  EXPECT_FALSE(updater.CheckForUpdatesNotSilent());
  EXPECT_FALSE(updater.CheckForUpdatesSilent());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(server.requests.size(), 1);
  auto* box = qobject_cast<QMessageBox*>(updater.window());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("You're up to date!"));
  // A later silent check closes nothing it did not open and shows nothing.
  EXPECT_TRUE(updater.CheckForUpdatesSilent());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(server.requests.size(), 2);
  EXPECT_EQ(updater.lastResult().outcome, Outcome::UpToDate);
}

TEST(FvUpdateWindow, SkipRemindAndDownloadButtons) {
  FeedServer server;
  server.feed(QStringLiteral("/appcast.xml"),
              updatersupport::appcast("4.0.2", "<h2>New</h2><ul><li>Faster &amp; smaller</li><li>Fixes</li></ul>"
                                               "<script>alert(1)</script>"));
  storeSkipped(nullptr);
  FvUpdater updater;
  updater.setProductName(QStringLiteral("Kestrel"));
  updater.SetFeedURL(server.url(QStringLiteral("/appcast.xml")));
  updatersupport::UrlCatcher browser;

  // The window: versions, plain-text notes, and the release notes opened
  // in the browser without closing it.
  Checked got = check(updater, false);
  auto* news = qobject_cast<FvUpdateWindow*>(got.window.data());
  ASSERT_TRUE(news);
  EXPECT_EQ(news->heading->text(), QStringLiteral("A new version of Kestrel is available!"));
  EXPECT_EQ(news->info->text(), QStringLiteral("Kestrel 4.0.2 is now available; you have 4.0.1. "
                                               "Would you like to open its download page?"));
  EXPECT_EQ(news->notes->toPlainText(), QStringLiteral("New\n\n• Faster & smaller\n• Fixes"));
  EXPECT_TRUE(news->notesButton->isVisible());
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    news->grab().save(QString::fromUtf8(keep) + QStringLiteral(".update-window.png"));
  QTest::mouseClick(news->notesButton, Qt::LeftButton);
  EXPECT_EQ(browser.urls, QList<QUrl>{QUrl(QStringLiteral("https://marwick.example/kestrel/notes.html"))});
  EXPECT_TRUE(news->isVisible());

  // Remind Me Later: closes, stores nothing; the next silent check shows it again.
  QTest::mouseClick(news->laterButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(got.window);
  EXPECT_FALSE(QSettings().contains(FvUpdater::kSkippedVersionKey));

  // Open Download Page: the item's page in the browser, nothing fetched here.
  got = check(updater, false);
  news = qobject_cast<FvUpdateWindow*>(got.window.data());
  ASSERT_TRUE(news);
  EXPECT_TRUE(news->downloadButton->isDefault());
  const int requests = server.requests.size();
  QTest::mouseClick(news->downloadButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(got.window);
  EXPECT_EQ(browser.urls.value(1), QUrl(QStringLiteral("https://marwick.example/kestrel/download")));
  EXPECT_EQ(server.requests.size(), requests);

  // Skip This Version: remembered; the silent check passes over it.
  got = check(updater, false);
  news = qobject_cast<FvUpdateWindow*>(got.window.data());
  ASSERT_TRUE(news);
  QTest::mouseClick(news->skipButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(got.window);
  EXPECT_EQ(QSettings().value(FvUpdater::kSkippedVersionKey).toString(), QStringLiteral("4.0.2"));
  got = check(updater, false);
  EXPECT_EQ(got.result.outcome, Outcome::Skipped);
  EXPECT_FALSE(got.window);
  EXPECT_EQ(browser.urls.size(), 2);
  storeSkipped(nullptr);
}

// Where no browser can be started, the window says so and gives the page's
// address to open by hand; Open Download Page then keeps the window open.
TEST(FvUpdateWindow, WithoutABrowserThePageIsGivenInAMessage) {
  fv::AppcastItem release;
  release.displayVersion = QStringLiteral("4.0.2");
  release.releaseNotesLink = QUrl(QStringLiteral("https://marwick.example/kestrel/notes.html"));
  release.downloadPage = QUrl(QStringLiteral("https://marwick.example/kestrel/download"));
  FvUpdateWindow news(release, QStringLiteral("4.0.1"), QStringLiteral("Kestrel"));
  news.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&news));
  const testsupport::NoBrowser noBrowser;
  QStringList said;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    said.append(box->informativeText());
    if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
      box->grab().save(QString::fromUtf8(keep) + QStringLiteral(".no-browser.png"));
    QTest::keyClick(box, Qt::Key_Escape);
    if (box->isVisible()) box->reject();
  });
  answer.start(10);
  QTest::mouseClick(news.notesButton, Qt::LeftButton);
  QTest::mouseClick(news.downloadButton, Qt::LeftButton);
  EXPECT_EQ(said, QStringList({release.releaseNotesLink.toString(), release.downloadPage.toString()}));
  EXPECT_TRUE(news.isVisible());
}

}}  // namespace KESTREL_UNITY_ID
