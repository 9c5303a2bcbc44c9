// The update check at start-up: the shared updater gets the feed of the
// settings store, and "checkUpdates" decides whether it asks at all.

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/kestrelapplication.h"
#include "appmodel/appsettings.h"
#include "qstringprint.h"
#include "updater/fvupdater.h"
#include "updater/updatersupport.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(UpdateCheck, StartUpFollowsTheSetting) {
  updatersupport::FeedServer server;
  ASSERT_TRUE(server.listening());
  server.feed(QStringLiteral("/appcast.xml"), updatersupport::appcast("4.0.1"));
  const QUrl feed = server.url(QStringLiteral("/appcast.xml"));
  auto* app = qobject_cast<KestrelApplication*>(QCoreApplication::instance());
  ASSERT_TRUE(app);
  FvUpdater* updater = FvUpdater::sharedUpdater();
  ASSERT_EQ(updater, FvUpdater::sharedUpdater());

  const struct {
    const char* name;
    QVariant stored;
    int requests;
  } cases[] = {{"missing", QVariant(), 1}, {"true", true, 1}, {"false", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.requests.clear();
    QSettings settings;
    settings.setValue(QStringLiteral("updateFeedURL"), feed.toString());
    if (c.stored.isValid())
      settings.setValue(QStringLiteral("checkUpdates"), c.stored);
    else
      settings.remove(QStringLiteral("checkUpdates"));
    settings.sync();
    QSignalSpy finished(updater, &FvUpdater::checkFinished);
    app->startUpdateCheck();
    EXPECT_EQ(updater->feedURL(), feed);
    if (c.requests == 0) {
      // Nothing was sent: no check runs, and the server stays unasked.
      EXPECT_FALSE(updater->isChecking());
      QTest::qWait(200);
      EXPECT_TRUE(finished.isEmpty());
    } else {
      ASSERT_TRUE(finished.wait(20000));
      EXPECT_EQ(updater->lastResult().outcome, FvUpdater::Outcome::UpToDate);
      EXPECT_FALSE(updater->window());  // silent: the same version shows nothing
    }
    EXPECT_EQ(server.requests.size(), c.requests);
  }
  // Without the key, the built-in feed, over https (not asked here).
  QSettings settings;
  settings.remove(QStringLiteral("updateFeedURL"));
  settings.setValue(QStringLiteral("checkUpdates"), false);
  app->startUpdateCheck();
  settings.remove(QStringLiteral("checkUpdates"));
  EXPECT_EQ(updater->feedURL(), QUrl(QString::fromLatin1(kDefaultUpdateFeed)));
  EXPECT_EQ(updater->feedURL().scheme(), QStringLiteral("https"));
}

}}  // namespace KESTREL_UNITY_ID
