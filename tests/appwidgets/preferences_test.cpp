/*
 * Checks how the preferences dialog moves values between QSettings and its widgets, and how it
 * hands an update check to the shared updater. The dialog takes its values from the store when it
 * is built and writes them back on accept, so a test fills the store first, then builds the
 * dialog, edits widgets, accepts, and reads the result through a fresh QSettings. The tests share
 * one settings file, which is why they clear it before they start. Menu and updater answers arrive
 * through the event loop and need a timer or a signal spy.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "appmodel/appsettings.h"
#include "appwidgets/dlgpreferences.h"
#include "updater/fvupdater.h"
#include "updater/updatersupport.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The nine keys, cleared and filled with a starting set.
void storeStart(const QVariant& zoom, const QVariant& conflict = 1) {
  // Clearing first removes keys left by an earlier test, including ones not set again here.
  QSettings s;
  s.clear();
  s.setValue("previewTextLong", "The quick brown fox");
  s.setValue("previewTextShort", "Hamburgefonstiv");
  s.setValue("iconTextIcon", "Aa");
  s.setValue("iconTextList", "Abcdef");
  s.setValue("overwriteDestination", conflict);
  s.setValue("deviceTables", true);
  s.setValue("checkUpdates", false);
  s.setValue("zoomUI", zoom);
  s.setValue("overlayPPM", 500);
  // Forces the values into the file, which CancelWritesNothing reads as raw bytes.
  s.sync();
}

// The other tests clear the whole store, so this one checks that the file they clear lies below
// XDG_CONFIG_HOME. Should it fail, they are working on some other settings file.
TEST(DlgPreferences, SettingsLiveInTheTestConfigFolder) {
  storeStart(1.0);
  QString file = QSettings().fileName();
  EXPECT_TRUE(file.endsWith("/Marwick/Kestrel4.conf"));
  EXPECT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  EXPECT_TRUE(QFile::exists(file));
}

// Opening and accepting is enough to replace a stored zoom by its step: 1.1 shows as 100% and
// comes back as 1.0. The change from 150% to 200% lies between 1.61 and 1.62, not at the
// arithmetic middle of 1.75, so plain nearest-value rounding would fail here.
TEST(DlgPreferences, ZoomShownAsItsStepAndStoredExactly) {
  const struct {
    double stored;
    const char* shown;
    double written;
  } cases[] = {
      {1.0, "100%", 1.0}, {1.1, "100%", 1.0}, {1.3, "125%", 1.25}, {1.4, "150%", 1.5},
      {1.61, "150%", 1.5}, {1.62, "200%", 2.0}, {0.6, "50%", 0.5}, {0.75, "75%", 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    storeStart(c.stored);
    DlgPreferences dialog;
    QAbstractButton* checked = nullptr;
    for (auto* b : dialog.findChildren<QRadioButton*>())
      if (b->isChecked()) checked = b;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), QString(c.shown));
    dialog.accept();
    EXPECT_EQ(QSettings().value("zoomUI").toDouble(), c.written);
  }
}

TEST(DlgPreferences, RoundTripOfAllNineKeys) {
  storeStart(1.25);
  DlgPreferences dialog;
  EXPECT_EQ(dialog.textSingleFont->toPlainText(), QString("The quick brown fox"));
  EXPECT_EQ(dialog.textManyFonts->toPlainText(), QString("Hamburgefonstiv"));
  EXPECT_EQ(dialog.textIcon->text(), QString("Aa"));
  EXPECT_EQ(dialog.textList->text(), QString("Abcdef"));
  EXPECT_EQ(dialog.conflictMode(), 1);
  EXPECT_EQ(dialog.selectorConflict->text(), QString("Overwrite"));
  EXPECT_TRUE(dialog.checkDeviceTables->isChecked());
  // The box is hidden from the user but still carries its key: it was loaded as true above, and
  // unchecking it below must store false.
  EXPECT_TRUE(dialog.checkDeviceTables->isHidden());
  EXPECT_FALSE(dialog.checkUpdates->isChecked());
  EXPECT_TRUE(dialog.radioButton_4->isChecked());
  EXPECT_EQ(dialog.textPPM->text(), QString("500"));

  dialog.textSingleFont->setPlainText("Sphinx of black quartz");
  dialog.textManyFonts->setPlainText("Jackdaws");
  // Both texts are longer than what gets stored: three characters end up as the first two, and the
  // eight of the list text as the first six.
  dialog.textIcon->setText("ABC");
  dialog.textList->setText("abcdefgh");
  dialog.checkDeviceTables->setChecked(false);
  dialog.checkUpdates->setChecked(true);
  dialog.radioButton_1->setChecked(true);
  dialog.textPPM->setText("1200");
  dialog.accept();
  QSettings s;
  EXPECT_EQ(s.value("previewTextLong").toString(), QString("Sphinx of black quartz"));
  EXPECT_EQ(s.value("previewTextShort").toString(), QString("Jackdaws"));
  EXPECT_EQ(s.value("iconTextIcon").toString(), QString("AB"));
  EXPECT_EQ(s.value("iconTextList").toString(), QString("abcdef"));
  // The conflict mode was not touched, so the starting value 1 must survive the accept.
  EXPECT_EQ(s.value("overwriteDestination").toInt(), 1);
  EXPECT_FALSE(s.value("deviceTables").toBool());
  EXPECT_TRUE(s.value("checkUpdates").toBool());
  EXPECT_EQ(s.value("zoomUI").toDouble(), 0.5);
  EXPECT_EQ(s.value("overlayPPM").toInt(), 1200);
}

TEST(DlgPreferences, ShortTextsStayAsTyped) {
  storeStart(1.0);
  DlgPreferences dialog;
  dialog.textIcon->setText("A");
  dialog.textList->setText("Abc");
  dialog.accept();
  EXPECT_EQ(QSettings().value("iconTextIcon").toString(), QString("A"));
  EXPECT_EQ(QSettings().value("iconTextList").toString(), QString("Abc"));
}

// Zero counts as bad input just like letters or an empty field: the stored 500 stays, while 72
// replaces it.
TEST(DlgPreferences, PixelsPerEmKeepsTheOldValueOnBadInput) {
  const struct {
    const char* typed;
    int stored;
  } cases[] = {{"abc", 500}, {"", 500}, {"0", 500}, {"72", 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    storeStart(1.0);
    DlgPreferences dialog;
    EXPECT_EQ(dialog.textPPM->maxLength(), 4);
    dialog.textPPM->setText(c.typed);
    dialog.accept();
    EXPECT_EQ(QSettings().value("overlayPPM").toInt(), c.stored);
  }
  // The field takes no fifth character.
  storeStart(1.0);
  DlgPreferences dialog;
  dialog.textPPM->clear();
  QTest::keyClicks(dialog.textPPM, "12345");
  EXPECT_EQ(dialog.textPPM->text(), QString("1234"));
}

TEST(DlgPreferences, MissingOrUnusableValuesReadAsDefaults) {
  QSettings s;
  s.clear();
  s.setValue("overlayPPM", 0);  // stored by an older dialog: read as 300
  s.sync();
  DlgPreferences dialog;
  EXPECT_TRUE(dialog.checkUpdates->isChecked());  // a missing key means on
  EXPECT_EQ(dialog.textPPM->text(), QString("300"));
  EXPECT_TRUE(dialog.radioButton_3->isChecked());
  EXPECT_EQ(dialog.conflictMode(), 0);
  dialog.accept();
  // Read without a default, a missing key would give false, so this shows that accept wrote the
  // assumed value into the store.
  EXPECT_TRUE(QSettings().value("checkUpdates").toBool());
  EXPECT_EQ(QSettings().value("overlayPPM").toInt(), 300);
}

TEST(AppSettings, OverlayPPMReadsUnusableValuesAs300) {
  const struct {
    QVariant stored;
    int read;
  } cases[] = {{QVariant(), 300}, {0, 300}, {-5, 300}, {"abc", 300}, {"", 300}, {72, 72}, {"1200", 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    QSettings s;
    s.clear();
    // An invalid variant stands for a missing key: nothing is set after the clear.
    if (c.stored.isValid()) s.setValue("overlayPPM", c.stored);
    EXPECT_EQ(overlayPPMSetting(), c.read);
  }
  QSettings().clear();
  EXPECT_TRUE(checkUpdatesSetting());
  QSettings().setValue("checkUpdates", false);
  EXPECT_FALSE(checkUpdatesSetting());
}

TEST(DlgPreferences, UnknownConflictModeWrittenBackUnchanged) {
  storeStart(1.0, 7);
  DlgPreferences dialog;
  for (QAction* a : dialog.selectorConflict->actions()) EXPECT_FALSE(a->isChecked());
  // The button reads the same as for mode 0, so its text alone can't tell an unknown mode from
  // Rename. The stored 7 has to be kept apart from the label, or accept would turn it into 0.
  EXPECT_EQ(dialog.selectorConflict->text(), QString("Rename"));
  dialog.accept();
  EXPECT_EQ(QSettings().value("overwriteDestination").toInt(), 7);
}

TEST(DlgPreferences, ConflictMenuChoiceIsWrittenOnAccept) {
  storeStart(1.0, 0);
  DlgPreferences dialog;
  dialog.show();
  QStringList entries;
  // Queued before the press because the open menu runs its own event loop, and the press returns
  // only once the menu has closed. If no popup is active, the entries stay empty and the
  // comparison below fails.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) entries << a->text();
    menu->setActiveAction(menu->actions().at(2));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mousePress(dialog.selectorConflict, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(entries, QStringList({"Rename", "Overwrite", "Skip"}));
  EXPECT_EQ(dialog.selectorConflict->text(), QString("Skip"));
  EXPECT_EQ(dialog.conflictMode(), 2);
  dialog.accept();
  EXPECT_EQ(QSettings().value("overwriteDestination").toInt(), 2);
}

TEST(DlgPreferences, CancelWritesNothing) {
  storeStart(1.25);
  QFile file(QSettings().fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray before = file.readAll();
  file.close();
  {
    // The scope ends the dialog's life before the file is compared, so a write from its destructor
    // would be noticed too.
    DlgPreferences dialog;
    dialog.show();
    dialog.textIcon->setText("Zz");
    dialog.radioButton_6->setChecked(true);
    dialog.checkUpdates->setChecked(true);
    QTest::mouseClick(dialog.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  // Flushes pending changes; otherwise a value wrongly set by the dialog could still be in memory
  // and the file would look untouched.
  QSettings().sync();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// The button asks the shared updater; its answer comes in the kit's own
// window, above the (modal) preferences, and takes the clicks.
TEST(DlgPreferences, CheckForUpdatesAnswersInTheUpdatersWindow) {
  updatersupport::FeedServer server;
  ASSERT_TRUE(server.listening());
  const QString version = QCoreApplication::applicationVersion();
  // The updater's answer depends on the application's version, which is global to the process, so
  // it is fixed here and put back at the end. Against 4.0.1, the feeds offer the same version, an
  // older one, and text that is no version.
  QCoreApplication::setApplicationVersion(QStringLiteral("4.0.1"));
  const struct {
    const char* feed;
    const char* text;
  } cases[] = {{"4.0.1", "You're up to date!"}, {"4.0", "You're up to date!"}, {"x", "Could not check for updates."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    server.feed(QStringLiteral("/appcast.xml"), updatersupport::appcast(c.feed));
    FvUpdater* updater = FvUpdater::sharedUpdater();
    updater->SetFeedURL(server.url(QStringLiteral("/appcast.xml")));
    storeStart(1.0);
    DlgPreferences dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(dialog.pushUpdates->isEnabled());
    EXPECT_EQ(dialog.pushUpdates->text(), QString("Check for Updates"));
    // Created before the click so that the spy is connected when the check begins.
    QSignalSpy finished(updater, &FvUpdater::checkFinished);
    QTest::mouseClick(dialog.pushUpdates, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    auto* box = qobject_cast<QMessageBox*>(updater->window());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    // The pointer turns null when the box is deleted, so the check below demands that the click
    // destroys the window rather than just hiding it.
    QPointer<QMessageBox> open(box);
    QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(open);
    EXPECT_TRUE(dialog.isVisible());
  }
  // One request per case: the shared updater fetches the feed again each time, also after an
  // earlier answer.
  EXPECT_EQ(server.requests.size(), 3);
  QCoreApplication::setApplicationVersion(version);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
