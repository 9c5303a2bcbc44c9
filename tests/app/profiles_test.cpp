// The output profile and destination menus of the tool bar: entries,
// captions, tool tips, check marks and the settings that keep them.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "appwidgets/thetoolbar.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Answers the next folder dialog with a folder, or cancels it (empty).
class FolderAnswer {
 public:
  // Construct this before triggering the action that opens the dialog: a modal dialog runs its own
  // event loop inside that call, and only a timer already running can reach it there.
  explicit FolderAnswer(const QString& folder) {
    timer_.setInterval(20);
    // The folder is captured by value because the slot runs long after the constructor's argument
    // is gone. The connection ends with timer_, a member, so the captured this does not outlive
    // the object.
    QObject::connect(&timer_, &QTimer::timeout, [this, folder] {
      // Null while no modal widget is up, or when it is not a file dialog; the timer repeats, so
      // the next tick looks again.
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      if (folder.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        // A shown dialog takes a chosen name only while its name field has
        // no focus, and the field takes it when the window is activated,
        // whenever that event comes: the answer must not depend on it.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->setDirectory(folder);
        dialog->selectFile(folder);
        // accept() is protected in QFileDialog; the dialog base runs it.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    timer_.start();
  }
  // Empty until a dialog has been found, so comparing it also proves that the action opened one.
  QString title;

 private:
  QTimer timer_;
};

// Starts each test with fresh settings but no window: the test calls open() itself, after storing
// whatever settings the window should find.
class ProfilesTest : public testing::Test {
 protected:
  void SetUp() override { windowsupport::freshSettings(); }
  void TearDown() override { window.reset(); }
  // A second call stands for a restart. The new window is built before the assignment destroys the
  // old one, so it finds only what was stored while the old one was still alive, not what a
  // destructor might write.
  void open() { window = std::make_unique<MainWindow>(); }
  QString destinationText() const { return window->toolbar->selectorDestinations->text(); }
  QString destinationTip() const { return window->toolbar->selectorDestinations->toolTip(); }
  QString profileText() const { return window->toolbar->selectorProfiles->text(); }
  QAction* checkedProfile() const { return window->profileGroup->checkedAction(); }

  std::unique_ptr<MainWindow> window;
};

TEST_F(ProfilesTest, ProfileMenuEntriesAndDescriptions) {
  open();
  const QList<QAction*> entries = window->profileGroup->actions();
  // An assertion that ends the test, since positions up to 6 are indexed below.
  ASSERT_EQ(entries.size(), 7);
  EXPECT_TRUE(window->profileGroup->isExclusive());
  // The toolbar's selector offers the group's entries in order.
  EXPECT_EQ(window->toolbar->selectorProfiles->actions(), entries);

  struct Case {
    // The index in the whole menu, separators counted, which is also the entry's data and the
    // stored setting. The third profile is therefore 3, not 2.
    int position;
    const char* caption;
    // Only the pair identifies a profile: 0/0 is the TrueType font and 0/1 the web package, while
    // 3/0 and 3/1 are the two Type 1 forms.
    int format, variant;
    // The whole tool tip, compared character for character, markup and spaces included.
    const char* description;
  };
  // The order matters at the end: position 6 comes last, and the checks after the loop expect it
  // to be the current and stored profile.
  const Case cases[] = {
      {0, "OpenType PS .otf", 1, 0,
       "<b>OpenType PS .otf</b><br><br>OpenType font with PostScript (CFF) outlines. Can be installed on Mac OS X, "
       "Windows and other platforms. One file per font, file size is smaller than TT. Good screen quality. Prints "
       "on all printers. May not work in very old apps."},
      {1, "OpenType TT .ttf", 0, 0,
       "<b>OpenType TT .ttf</b><br><br>OpenType font with TrueType outlines. Can be installed on Mac OS X, Windows "
       "and other platforms. One file per font, file size larger than PS. Screen quality varies from excellent to "
       "poor. May not print on some rare printers. Will work even in very old apps. "},
      {3, "Webfont TT .woff+.eot+.svg", 0, 1,
       "<b>Webfont TT .woff+.eot+.svg</b><br><br>HTML/CSS @font-face font package. Can be installed on a website. "
       "Several files per font, including sample HTML and CSS. Check the font's licensing terms before "
       "converting!"},
      {5, "Win Type 1 .pfb", 3, 0,
       "<b>Win Type 1 .pfb</b><br><br>Old-style PostScript Type 1 font in Windows binary form. Four files per font "
       "(.pfb, .afm, .inf, .pfm). Use only if you absolutely need to."},
      {6, "Unix Type 1 .pfa", 3, 1,
       "<b>Unix Type 1 .pfa</b><br><br>Old-style PostScript Type 1 font in Unix ASCII form.Two files per font "
       "(.pfa, .afm). Use only if you absolutely need to."},
  };
  for (int p : {2, 4}) {
    EXPECT_TRUE(entries[p]->isSeparator()) << p;
    // Separators carry their position as data too, so the numbering has no gaps.
    EXPECT_EQ(entries[p]->data().toInt(), p);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QAction* entry = entries[c.position];
    EXPECT_FALSE(entry->isSeparator());
    EXPECT_EQ(entry->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(entry->data().toInt(), c.position);
    EXPECT_TRUE(entry->isCheckable());
    // As the selector does it: the entry is checked, then handed over.
    entry->setChecked(true);
    window->profileSelected(entry);
    EXPECT_EQ(window->outputFormat, c.format);
    EXPECT_EQ(window->outputVariant, c.variant);
    EXPECT_EQ(window->resetCodeRanges, 1);
    EXPECT_EQ(window->toolbar->selectorProfiles->toolTip(), QString::fromUtf8(c.description));
    // Read through a new QSettings right after the call: the choice is stored when it is made, not
    // when the window closes.
    EXPECT_EQ(QSettings().value(QStringLiteral("defaultProfile")).toInt(), c.position);
  }
  // A null entry is ignored, so the index stays at the 6 the last case left.
  window->profileSelected(nullptr);
  EXPECT_EQ(window->profileIndex, 6);

  // The last choice comes back at the next start.
  open();
  EXPECT_EQ(window->profileIndex, 6);
  EXPECT_EQ(checkedProfile(), window->profileGroup->actions()[6]);
  EXPECT_EQ(profileText(), "Unix Type 1 .pfa");
  EXPECT_EQ(window->outputFormat, 3);
  EXPECT_EQ(window->outputVariant, 1);
}

// 2 and 4 are the separators, 7 is one past the last entry, 99 is far beyond it and -1 lies below
// the first. Each falls back to position 1 instead of being used as an index.
TEST_F(ProfilesTest, StoredProfileThatNamesNoEntryGivesTheTrueTypeProfile) {
  for (int stored : {2, 4, 7, 99, -1}) {
    SCOPED_TRACE(stored);
    QSettings().setValue(QStringLiteral("defaultProfile"), stored);
    open();
    EXPECT_EQ(window->profileIndex, 1);
    EXPECT_EQ(checkedProfile(), window->profileGroup->actions()[1]);
    EXPECT_EQ(profileText(), "OpenType TT .ttf");
    EXPECT_EQ(window->outputFormat, 0);
    EXPECT_EQ(window->outputVariant, 0);
  }
}

// With nothing stored, the profile is the same position 1 that an unusable value gives, the
// destination is mode 0 and the subfolder rule is mode 1.
TEST_F(ProfilesTest, EmptySettingsAskWithStylingGroupSubfolders) {
  open();
  EXPECT_EQ(profileText(), "OpenType TT .ttf");
  // The caption joins two independent parts with a bar: the destination, then the subfolder rule.
  EXPECT_EQ(destinationText(), "Ask at Conversion | by SG");
  EXPECT_EQ(destinationTip(),
            "\"Select Destination folder\" dialog box appears at every conversion,\nwith subfolders named by Styling "
            "Group name.");
  EXPECT_TRUE(window->actionDestinationAsk->isChecked());
  EXPECT_TRUE(window->actionOrganizeSGN->isChecked());
  EXPECT_FALSE(window->actionOrganizePSN->isChecked());
  // Two entries are checked at once, one destination and one subfolder rule. An exclusive group
  // would allow a single mark, so the window has to keep the marks of each half itself.
  EXPECT_FALSE(window->destinationGroup->isExclusive());
  // Ask, Same, separator, Desktop, Select folder, separator, three subfolder rules.
  const QList<QAction*> entries = window->destinationGroup->actions();
  ASSERT_EQ(entries.size(), 9);
  EXPECT_EQ(entries[0], window->actionDestinationAsk);
  EXPECT_TRUE(entries[2]->isSeparator());
  EXPECT_EQ(entries[4], window->actionDestinationSelectFolder);
  EXPECT_TRUE(entries[5]->isSeparator());
  EXPECT_EQ(entries[8], window->actionOrganizeNone);
  EXPECT_EQ(window->toolbar->selectorDestinations->actions(), entries);
  // The modes are stored once at start-up.
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultDestination")).toInt(), 0);
  // Both modes are in the settings although nothing was chosen yet.
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultOrganize")).toInt(), 1);
}

TEST_F(ProfilesTest, DestinationAndSubfolderChoicesAreIndependent) {
  open();
  // The rule is changed first and the destination second, so the caption "Desktop | by PS" shows
  // that the second choice left the first alone.
  window->actionOrganizePSN->trigger();
  window->actionDestinationDesktop->trigger();
  EXPECT_EQ(destinationText(), "Desktop | by PS");
  EXPECT_EQ(destinationTip(),
            "Converted fonts will be saved on the Desktop,\nwith subfolders named by PostScript Family name.");
  EXPECT_TRUE(window->actionDestinationDesktop->isChecked());
  EXPECT_FALSE(window->actionDestinationAsk->isChecked());
  EXPECT_TRUE(window->actionOrganizePSN->isChecked());
  EXPECT_FALSE(window->actionOrganizeSGN->isChecked());

  window->actionOrganizeNone->trigger();
  // Without subfolders the bar and the second part are dropped, and so is the second line of the
  // tool tip.
  EXPECT_EQ(destinationText(), "Desktop");
  EXPECT_EQ(destinationTip(), "Converted fonts will be saved on the Desktop.");
  EXPECT_EQ(window->organizeMode, 0);

  window->actionDestinationSource->trigger();
  EXPECT_EQ(destinationText(), "Same as Source");
  EXPECT_EQ(destinationTip(), "Each converted font will be saved in the location of the source font.");
  // The stored destinations are numbered 0 for Ask, 1 for Same as Source, 2 for Desktop and 3 for
  // a selected folder.
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultDestination")).toInt(), 1);
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultOrganize")).toInt(), 0);

  // Clicking the checked rule again unchecks it in the menu; the window
  // puts its mark back.
  window->actionOrganizeNone->trigger();
  EXPECT_TRUE(window->actionOrganizeNone->isChecked());

  // While the window sets the marks itself, the subfolder slots do nothing.
  window->checksArmed = false;
  // The slot is called directly because trigger() would also change the entry's check mark. Mode 0
  // from the step above must survive the call.
  window->on_actionOrganizeSGN_triggered();
  EXPECT_EQ(window->organizeMode, 0);
  window->checksArmed = true;
}

TEST_F(ProfilesTest, ChosenFolderIsShownStoredAndRestored) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A link to the folder: the tool tip names the folder itself.
  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), link));
  // canonicalPath() is empty for a folder that does not exist, so the folder is made first. It
  // also resolves links in the temporary path itself, which keeps the comparisons below
  // independent of where that path lies.
  const QString real = QDir(dir.filePath(QStringLiteral("real"))).canonicalPath();
  open();
  // Moves away from the default Ask, so that a cancelled dialog falling back to the default would
  // be noticed.
  window->actionDestinationDesktop->trigger();
  {
    // Cancelled: Desktop stays.
    FolderAnswer cancel{QString()};
    // Returns only after the dialog has been answered, so the title can be read on the next line.
    window->actionDestinationSelectFolder->trigger();
    EXPECT_EQ(cancel.title, "Destination Folder");
  }
  EXPECT_EQ(destinationText(), "Desktop | by SG");
  EXPECT_TRUE(window->actionDestinationDesktop->isChecked());
  EXPECT_EQ(window->destinationMode, 2);
  {
    // Each answer lives in a block of its own: the cancelling timer is gone before this one
    // starts, otherwise both would compete for the same dialog.
    FolderAnswer choose(link);
    window->actionDestinationSelectFolder->trigger();
  }
  EXPECT_EQ(window->destinationMode, 3);
  EXPECT_EQ(destinationText(), "Selected folder | by SG");
  // The dialog was given the link, yet the tip must hold the resolved path.
  EXPECT_EQ(destinationTip(), "Converted fonts will be saved in the " + real +
                                  " folder,\nwith subfolders named by Styling Group name.");
  EXPECT_FALSE(window->actionDestinationDesktop->isChecked());
  EXPECT_FALSE(window->actionDestinationAsk->isChecked());

  open();
  // Both the mode and the folder have to come from the settings here, since this window opened no
  // dialog.
  EXPECT_EQ(window->destinationMode, 3);
  EXPECT_EQ(destinationText(), "Selected folder | by SG");
  EXPECT_EQ(destinationTip(), "Converted fonts will be saved in the " + real +
                                  " folder,\nwith subfolders named by Styling Group name.");

  // Ask at Conversion forgets the folder in memory only.
  window->actionDestinationAsk->trigger();
  EXPECT_TRUE(window->destinationFolder.path().isEmpty());
  EXPECT_TRUE(window->actionDestinationAsk->isChecked());
  // Both sides are canonical paths, so this holds whether the setting keeps the link or the folder
  // it leads to.
  EXPECT_EQ(QDir(QSettings().value(QStringLiteral("destinationFolder")).toString()).canonicalPath(), real);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
