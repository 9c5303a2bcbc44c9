// The panel's links to the desktop: Reveal through a fake file manager on
// the suite's private session bus, the Open With list from test desktop
// entries and the launch of a stub that records its arguments, and the
// credit links caught by URL handlers.

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include "app/desktoplinks.h"
#include "app/mainwindow.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

// The file manager's D-Bus interface as the desktop offers it; records the
// requests.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // One entry for each D-Bus call, in order of arrival: the method's name, a space, then the URIs
  // joined with ';'. A single comparison thus checks both which method was called and with what.
  // The second string argument is dropped.
  QStringList calls;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { calls << QStringLiteral("ShowItems ") + uris.join(';'); }
  void ShowFolders(const QStringList& uris, const QString&) {
    calls << QStringLiteral("ShowFolders ") + uris.join(';');
  }
  void ShowItemProperties(const QStringList& uris, const QString&) {
    calls << QStringLiteral("ShowItemProperties ") + uris.join(';');
  }
};

// Catches what the program hands to the desktop's URL handlers.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;
  // The handler table belongs to the whole process and calls the slot by its name, so "open" has
  // to stay a slot of that spelling. The schemes that must not be opened are caught too, so a link
  // let through by mistake shows up in urls.
  UrlCatcher() {
    for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
  }
  // The list of schemes has to match the constructor's, or a handler set there is not taken back
  // here.
  ~UrlCatcher() override {
    for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

 public slots:
  void open(const QUrl& url) { urls << url; }
};

namespace {

const QString kDejaVuSans = QString::fromUtf8(testsupport::fonts::kDejaVuSans);

// True if the file opened and took every byte. WriteOnly truncates, so one path can be rewritten
// case after case, and the file is closed on return, before the code under test reads it.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Each test gets fresh settings, a window of its own and a temporary folder that is removed with
// the fixture.
class LinksTest : public testing::Test {
 protected:
  void SetUp() override {
    // Before the window is built, because its constructor already works with the settings.
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { window.reset(); }

  // The font with a quote and a space in its name, read and selected.
  QString readOddlyNamedFont() {
    // The copy lies in the temporary folder, so a folder revealed for it is one the test knows.
    // The canonical path is returned, which is what the window's actions are expected to carry
    // even if the temporary folder is reached through a symbolic link.
    const QString font = dir.filePath(QStringLiteral("it's a font.ttf"));
    EXPECT_TRUE(QFile::copy(kDejaVuSans, font));
    windowsupport::readSources(*window, {font});
    windowsupport::selectAllTargets(*window);
    return QFileInfo(font).canonicalFilePath();
  }
  static bool privateBus() { return qgetenv("KESTREL_TEST_BUS") == "private"; }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

// The steps share fake.calls and catcher.urls: two requests reach the service, then it is
// withdrawn and the count has to stay at two while the folders arrive at the URL handler instead.
TEST_F(LinksTest, RevealGoesToTheFileManagerElseToTheFolder) {
  if (!privateBus()) KESTREL_MISSING("a private session bus (dbus-daemon)");
  const QString font = readOddlyNamedFont();
  ASSERT_TRUE(window->actionReveal_Source->isEnabled());
  ASSERT_EQ(window->actionReveal_Source->data().toString(), font);

  // The fake lives on a connection of its own, so the request goes through
  // the bus.
  FakeFileManager fake;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
    ASSERT_TRUE(bus.isConnected());
    // The object is registered before the name, so whoever sees the service on the bus also finds
    // the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }
  // In place before the first trigger, so that a fallback taken too early would be recorded; the
  // list is checked to be empty while the service exists.
  UrlCatcher catcher;
  window->actionReveal_Source->trigger();
  // The request comes back to this same process through the event loop, which qWaitFor keeps
  // running for up to ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 10000));
  // Fully encoded, the spaces of "it's a font.ttf" become %20; the check below decodes the URL
  // again and has to arrive at the same path.
  const QString url = QUrl::fromLocalFile(font).toString(QUrl::FullyEncoded);
  EXPECT_EQ(fake.calls, QStringList{QStringLiteral("ShowItems ") + url});
  EXPECT_EQ(QUrl(url).toLocalFile(), font);

  // The results folder is shown as a folder (once a conversion has written
  // something there).
  window->resultsFolder = dir.path();
  // No such file is written: with a results folder set, that folder is what gets shown.
  window->lastWrittenFile = dir.filePath(QStringLiteral("Sans.ttf"));
  // Refreshes the action after the members were set by hand; a disabled action ignores trigger().
  window->updateActions();
  window->actionReveal_Results->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, 10000));
  EXPECT_EQ(fake.calls.at(1), QStringLiteral("ShowFolders ") + QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(catcher.urls.isEmpty());

  // Without the service the folder goes to the desktop's handler.
  {
    // This constructor picks up the open connection by its name and makes no new one.
    QDBusConnection bus(QStringLiteral("fake-fm"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));
  window->actionReveal_Source->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10000));
  // The handler is given the folder that holds the font, not the font itself as ShowItems was.
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(font).absolutePath())});
  EXPECT_EQ(fake.calls.size(), 2);

  // A conversion beside the sources leaves no results folder: the last file
  // written says where the results went.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("beside")));
  window->resultsFolder.clear();
  window->lastWrittenFile = dir.filePath(QStringLiteral("beside/Sans.ttf"));
  // Emptied first, or the wait below would end at once on the URL of the step before.
  catcher.urls.clear();
  // Enabled by hand because updateActions() is not run after this change, and trigger() does
  // nothing on a disabled action.
  window->actionReveal_Results->setEnabled(true);
  window->actionReveal_Results->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10000));
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("beside")))});
}

// Where neither a file manager nor a launcher can be started, Reveal Source
// and Reveal results say so in the window and name the folder, as the other
// links do.
TEST_F(LinksTest, WithoutAFileManagerRevealNamesTheFolderInAMessage) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QString font = readOddlyNamedFont();
  // Lives to the end of the test, so it covers both the menu action and the link.
  const testsupport::NoBrowser noBrowser;
  QStringList said;
  const QString picture = QStringLiteral(".no-file-manager.png");
  const QString expected = QStringLiteral("Cannot Open Folder\nNo file manager could be started for this folder. Open "
                                          "it yourself:\n");
  {
    // Set up before the menu is used, so it is there when the message appears.
    windowsupport::MessageAnswer source(picture);
    ASSERT_TRUE(windowsupport::chooseFromMenu(*window, QStringLiteral("File"), window->actionReveal_Source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.done(); }, 15000));
    said.append(source.said);
  }
  // Checked with ASSERT, since said[0] must not be read from an empty list.
  ASSERT_EQ(said.size(), 1);
  EXPECT_EQ(said[0], expected + QFileInfo(font).absolutePath());

  // The link beside a conversion's banner.
  window->resultsFolder = dir.path();
  window->lastWrittenFile = dir.filePath(QStringLiteral("Sans.ttf"));
  window->updateActions();
  // The link is filled and shown by hand, in place of a conversion that would do it.
  window->selectorResults->setText(QStringLiteral("Reveal results"));
  window->selectorResults->show();
  // Delivers the pending layout requests, so the link has its final place before a click is aimed
  // at it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  {
    windowsupport::MessageAnswer results(picture);
    windowsupport::clickThroughWindow(window->selectorResults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.done(); }, 15000));
    said.append(results.said);
  }
  ASSERT_EQ(said.size(), 2);
  EXPECT_EQ(said[1], expected + QFileInfo(dir.path()).absoluteFilePath());
}

// A results folder wins over the last file written; without one the file's folder is taken, and
// with neither the answer is empty.
TEST(DesktopLinks, ResultsToReveal) {
  EXPECT_EQ(desktop::resultsToReveal("/r/out", "/a/b/font.otf"), "/r/out");
  // Written beside the sources: the folder of the last file written.
  EXPECT_EQ(desktop::resultsToReveal("", "/a/b/font.otf"), "/a/b");
  EXPECT_EQ(desktop::resultsToReveal("", ""), "");
}

TEST_F(LinksTest, OpenWithListsTheDefaultFirstAndLaunchesWithTheOnePath) {
  // Desktop entries: the default (a stub recording its arguments), another
  // one, and one with NoDisplay that is not offered.
  const QString apps = dir.filePath(QStringLiteral("share/applications"));
  ASSERT_TRUE(QDir().mkpath(apps));
  const QString record = dir.filePath(QStringLiteral("arguments.txt"));
  const QString stub = dir.filePath(QStringLiteral("stub.sh"));
  // The stub writes the number of its arguments, a newline and the first argument. A path split at
  // its spaces would give a count above 1.
  ASSERT_TRUE(writeFile(stub, "#!/bin/sh\n{ echo \"$#\"; printf '%s' \"$1\"; } > '" + record.toUtf8() + "'\n"));
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString entry = apps + QStringLiteral("/kestrel-stub.desktop");
  ASSERT_TRUE(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Kestrel Stub\nExec=\"" + stub.toUtf8() +
                                   "\" %f\nMimeType=font/ttf;\n"));
  // Listed under another MIME type than the default, so the offer has to cover both names for a
  // TrueType font.
  ASSERT_TRUE(writeFile(apps + QStringLiteral("/kestrel-other.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=true %U\n"
                        "MimeType=application/x-font-ttf;\n"));
  ASSERT_TRUE(writeFile(apps + QStringLiteral("/kestrel-hidden.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Hidden Viewer\nExec=true %f\nNoDisplay=true\n"
                        "MimeType=font/ttf;\n"));
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  // The test's folder comes first and the system's stay behind it. Installed programs may
  // therefore be offered too, which is why the checks below ask for at least two entries and not
  // for an exact list.
  qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toUtf8() + ":/usr/local/share:/usr/share");
  const QString mimeapps = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
  ASSERT_TRUE(writeFile(mimeapps, "[Default Applications]\nfont/ttf=kestrel-stub.desktop\n"));

  const QString font = readOddlyNamedFont();
  // The list was built while the font was read and selected, so the default and the search path
  // can be put back before it is checked.
  QFile::remove(mimeapps);
  qputenv("XDG_DATA_DIRS", dataDirs);

  QStringList offered;
  QStringList paths;
  for (QAction* a : window->buttonOpenWith->actions()) {
    offered << a->text();
    paths << a->data().toString();
  }
  ASSERT_GE(offered.size(), 2) << offered.join(',').toStdString();
  EXPECT_EQ(offered.first(), "Kestrel Stub");
  // The action's data is the path of the desktop entry, from which the program is launched.
  EXPECT_EQ(paths.first(), entry);
  EXPECT_TRUE(offered.contains("Other Viewer"));
  EXPECT_FALSE(offered.contains("Hidden Viewer"));
  EXPECT_TRUE(window->buttonOpenWith->isEnabled());
  EXPECT_EQ(window->buttonOpenWith->text(), "Kestrel Stub");

  emit window->buttonOpenWith->triggered(window->buttonOpenWith->actions().first());
  // The shell creates the file empty before it writes, so the wait is for a size and not for
  // existence. Each poll makes a new QFileInfo and so sees no cached size.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
  // The stub writes twice; this leaves time for the path after the count has landed.
  QTest::qWait(100);
  QFile recorded(record);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(recorded.readAll()), QStringLiteral("1\n") + font);

  // The button itself opens the file with the desktop's handler.
  UrlCatcher catcher;
  window->openWithClicked();
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(font)});
}

TEST(DesktopLinks, ExecLinesBecomeArgumentVectors) {
  QTemporaryDir dir;
  const QString entry = dir.filePath(QStringLiteral("app.desktop"));
  // Holds spaces, both kinds of quote and a "%f", so a path that was split or expanded again after
  // being put in would differ from the expected one.
  const QString file = QStringLiteral("/tmp/a \"b\" %f's.ttf");
  struct Case {
    const char* exec;
    QStringList expected;
  };
  // Without a field code the file is appended. %i becomes "--icon" and the Icon value, %c the
  // Name, %k the entry's path, %% a percent sign, and %d vanishes. Escapes of the entry's strings
  // are undone before the line is split: "viewer\s%f" becomes "viewer %f" and so two arguments,
  // and the doubled backslash before a quote becomes one, which then escapes that quote inside the
  // quoted argument.
  const Case cases[] = {
      {"viewer %f", {"viewer", file}},
      {"viewer", {"viewer", file}},
      {"\"/opt/my app/viewer\" --open=%u", {"/opt/my app/viewer", "--open=" + file}},
      {"viewer %F %i %c %k %% %d", {"viewer", file, "--icon", "font-x", "Viewer", entry, "%"}},
      {"viewer \"a \\\\\"q\\\\\" b\" %U", {"viewer", "a \"q\" b", file}},
      {"viewer\\s%f", {"viewer", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    ASSERT_TRUE(writeFile(entry, QByteArray("[Desktop Entry]\nName=Viewer\nIcon=font-x\nExec=") + c.exec + "\n"));
    EXPECT_EQ(desktop::launchArguments(entry, file), c.expected)
        << desktop::launchArguments(entry, file).join('|').toStdString();
  }
  // An entry without an Exec line gives no arguments at all, not even the file; a missing entry
  // makes launch() return false.
  ASSERT_TRUE(writeFile(entry, "[Desktop Entry]\nName=Viewer\n"));
  EXPECT_TRUE(desktop::launchArguments(entry, file).isEmpty());
  EXPECT_FALSE(desktop::launch(dir.filePath(QStringLiteral("missing.desktop")), file));
}

TEST_F(LinksTest, CreditLinksOpenOnlyWebAddresses) {
  struct Case {
    const char* tip;
    const char* opened;  // null: nothing opened
  };
  const Case cases[] = {
      {"example.org", "http://example.org"},
      {"HTTP://X.ORG", "http://x.org"},
      {"https://x.org", "https://x.org"},
      {"example.org:8080/fonts", "http://example.org:8080/fonts"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"FILE:/etc/passwd", nullptr},
      {"mailto:a@example.org", nullptr},
      {"http:example.org", nullptr},
  };
  UrlCatcher catcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    catcher.urls.clear();
    for (QPushButton* b : {window->buttonCreditVendorURL, window->buttonCreditDesignerURL,
                           window->buttonCreditLicenseURL}) {
      b->setEnabled(true);
      // The address is taken from the button's tip, so setting the tip is enough to choose the
      // link.
      b->setToolTip(QString::fromUtf8(c.tip));
      emit b->clicked();
    }
    if (c.opened) {
      // Three copies, one from each of the three buttons.
      EXPECT_EQ(catcher.urls, QList<QUrl>(3, QUrl(QString::fromUtf8(c.opened))));
    } else {
      EXPECT_TRUE(catcher.urls.isEmpty()) << catcher.urls.value(0).toString().toStdString();
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

#include "links_test.moc"
