// The output profile and destination choices of the tool bar: the two menus,
// their captions and tool tips, and the settings that keep them.

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "app/mainwindow.h"
#include "appwidgets/thetoolbar.h"

namespace {

// One entry of the profile menu; an empty caption is a separator.
struct Profile {
  // Kept untranslated: QT_TRANSLATE_NOOP only marks the text for extraction, and tr() looks it up
  // when the menu is built. It must not be null, because isProfile reads its first character.
  const char* caption;
  // Format and variant are told apart only as a pair: 0 with variant 0 is the plain .ttf, 0 with
  // variant 1 the web font package.
  int format;
  int variant;
  const char* description;
};

// By menu position, separators counted.
const Profile kProfiles[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "OpenType PS .otf"), 1, 0,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<b>OpenType PS .otf</b><br><br>OpenType font with PostScript (CFF) outlines. Can be installed "
                       "on Mac OS X, Windows and other platforms. One file per font, file size is smaller than TT. "
                       "Good screen quality. Prints on all printers. May not work in very old apps.")},
    {QT_TRANSLATE_NOOP("MainWindow", "OpenType TT .ttf"), 0, 0,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<b>OpenType TT .ttf</b><br><br>OpenType font with TrueType outlines. Can be installed on Mac "
                       "OS X, Windows and other platforms. One file per font, file size larger than PS. Screen "
                       "quality varies from excellent to poor. May not print on some rare printers. Will work even "
                       "in very old apps. ")},
    {"", 0, 0, ""},
    {QT_TRANSLATE_NOOP("MainWindow", "Webfont TT .woff+.eot+.svg"), 0, 1,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<b>Webfont TT .woff+.eot+.svg</b><br><br>HTML/CSS @font-face font package. Can be installed "
                       "on a website. Several files per font, including sample HTML and CSS. Check the font's "
                       "licensing terms before converting!")},
    {"", 0, 0, ""},
    {QT_TRANSLATE_NOOP("MainWindow", "Win Type 1 .pfb"), 3, 0,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<b>Win Type 1 .pfb</b><br><br>Old-style PostScript Type 1 font in Windows binary form. Four "
                       "files per font (.pfb, .afm, .inf, .pfm). Use only if you absolutely need to.")},
    {QT_TRANSLATE_NOOP("MainWindow", "Unix Type 1 .pfa"), 3, 1,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<b>Unix Type 1 .pfa</b><br><br>Old-style PostScript Type 1 font in Unix ASCII form.Two files "
                       "per font (.pfa, .afm). Use only if you absolutely need to.")},
};
// Seven entries, two of them separators. The "defaultProfile" setting stores a position in this
// table, so inserting or reordering entries changes what a saved choice means.
constexpr int kProfileCount = static_cast<int>(std::size(kProfiles));
// What a stored position that names no profile falls back to.
constexpr int kDefaultProfile = 1;

// The range is tested before the table is read, so any integer may be passed. Positions 2 and 4
// are separators and give false, as do -1 and 7.
bool isProfile(int index) { return index >= 0 && index < kProfileCount && *kProfiles[index].caption; }

}  // namespace

// A stored 6 stays 6, while 4 (a separator) or 7 (past the end) becomes 1.
int MainWindow::validProfileIndex(int index) { return isProfile(index) ? index : kDefaultProfile; }

// The tool bar, the destination actions and both destination modes must be in place before this
// runs, since it hands them over and reads them. Each call makes new action groups.
void MainWindow::buildOutputMenus() {
  // A stored position of a separator or past the menu would check nothing
  // and leave the converter without a format: the default profile stands in.
  profileIndex = validProfileIndex(profileIndex);

  profileGroup = new QActionGroup(this);
  profileGroup->setExclusive(true);
  for (int p = 0; p < kProfileCount; ++p) {
    // A QAction whose parent is a QActionGroup joins that group by itself, so no addAction is
    // needed, and the group owns it.
    auto* action = new QAction(tr(kProfiles[p].caption), profileGroup);
    action->setSeparator(!isProfile(p));
    action->setCheckable(true);
    action->setChecked(p == profileIndex);
    // The position travels with the action, and profileSelected reads it back. Separators use up
    // positions too: the web font entry carries 3, not 2.
    action->setData(p);
    if (p == profileIndex) toolbar->setProfileText(action->text());
  }
  toolbar->setProfileActions(profileGroup->actions());

  destinationGroup = new QActionGroup(this);
  // The group holds two independent choices, destination and subfolders, and one of each is
  // checked at the same time. An exclusive group would allow a single check mark across both, so
  // refreshDestinationChecks sets the marks instead.
  destinationGroup->setExclusive(false);
  // Being created with the group as parent appends the separator at once, so the order of the
  // calls below is the order of the menu.
  const auto separator = [this] {
    auto* action = new QAction(destinationGroup);
    action->setSeparator(true);
    return action;
  };
  destinationGroup->addAction(actionDestinationAsk);
  destinationGroup->addAction(actionDestinationSource);
  separator();
  destinationGroup->addAction(actionDestinationDesktop);
  destinationGroup->addAction(actionDestinationSelectFolder);
  separator();
  destinationGroup->addAction(actionOrganizePSN);
  destinationGroup->addAction(actionOrganizeSGN);
  destinationGroup->addAction(actionOrganizeNone);
  toolbar->setDestinationActions(destinationGroup->actions());

  updateDestinationText();
  refreshDestinationChecks();
  // Sets the output format and variant at start, before the user has picked anything from the
  // menu.
  applyProfile();
}

void MainWindow::profileSelected(QAction* action) {
  if (!action) return;
  // An action without data would read as 0, the first profile, so pass only actions made by
  // buildOutputMenus.
  const int index = action->data().toInt();
  if (!isProfile(index)) return;
  profileIndex = index;
  QSettings().setValue(QStringLiteral("defaultProfile"), profileIndex);
  applyProfile();
}

void MainWindow::applyProfile() {
  if (!isProfile(profileIndex)) return;
  const Profile& profile = kProfiles[profileIndex];
  outputFormat = profile.format;
  outputVariant = profile.variant;
  resetCodeRanges = 1;
  toolbar->setProfileToolTip(tr(profile.description));
}

// Joins the texts of two independent modes and saves both. Destination 2 with organize 1 gives the
// caption "Desktop | by SG". A mode outside the known values adds no text.
void MainWindow::updateDestinationText() {
  QString caption;
  QString tip;
  switch (destinationMode) {
    case 0:
      caption = tr("Ask at Conversion");
      tip = QLatin1Char('"') + tr("Select Destination folder") + QLatin1Char('"') +
            tr(" dialog box appears at every conversion");
      break;
    case 1:
      caption = tr("Same as Source");
      tip = tr("Each converted font will be saved in the location of the source font");
      break;
    case 2:
      caption = tr("Desktop");
      tip = tr("Converted fonts will be saved on the Desktop");
      break;
    case 3:
      caption = tr("Selected folder");
      // canonicalPath resolves links, so the tip can show another path than the absolute one kept
      // in the settings.
      tip = tr("Converted fonts will be saved in the %1 folder").arg(destinationFolder.canonicalPath());
      break;
    default:
      break;
  }
  switch (organizeMode) {
    case 0:
      // The destination tips end without punctuation because this switch finishes the sentence: a
      // full stop here, or a comma and the subfolder rule in the other cases.
      tip += QLatin1Char('.');
      break;
    case 1:
      caption += tr(" | by SG");
      tip += tr(",\nwith subfolders named by Styling Group name.");
      break;
    case 2:
      caption += tr(" | by PS");
      tip += tr(",\nwith subfolders named by PostScript Family name.");
      break;
    default:
      break;
  }
  toolbar->setDestinationText(caption);
  toolbar->setDestinationToolTip(tip);
  QSettings settings;
  // Saved here so that every change of mode that updates the text is also kept. The chosen folder
  // is stored separately, when it is picked.
  settings.setValue(QStringLiteral("defaultDestination"), destinationMode);
  settings.setValue(QStringLiteral("defaultOrganize"), organizeMode);
}

void MainWindow::refreshDestinationChecks() {
  // Each mark is derived from the mode, clearing as well as setting, because the group does not
  // uncheck the others. With mode 3 these three are all cleared.
  actionDestinationAsk->setChecked(destinationMode == 0);
  actionDestinationSource->setChecked(destinationMode == 1);
  actionDestinationDesktop->setChecked(destinationMode == 2);
  // Checking a subfolder action triggers nothing, but the flag keeps the
  // subfolder slots from acting on the window's own check marks.
  checksArmed = false;
  actionOrganizeNone->setChecked(organizeMode == 0);
  actionOrganizePSN->setChecked(organizeMode == 2);
  actionOrganizeSGN->setChecked(organizeMode == 1);
  // Must be set again before returning, or chooseOrganizeMode would ignore every later choice.
  checksArmed = true;
}

void MainWindow::on_actionDestinationAsk_triggered() {
  // Drops the folder held in memory; the saved "destinationFolder" setting is left as it was.
  destinationFolder.setPath(QString());
  destinationMode = 0;
  updateDestinationText();
  refreshDestinationChecks();
}

void MainWindow::on_actionDestinationSource_triggered() {
  // The mode changes first, since both calls below read it.
  destinationMode = 1;
  updateDestinationText();
  refreshDestinationChecks();
}

void MainWindow::on_actionDestinationDesktop_triggered() {
  destinationMode = 2;
  updateDestinationText();
  refreshDestinationChecks();
}

void MainWindow::on_actionDestinationSelectFolder_triggered() {
  QFileDialog dialog(this, tr("Destination Folder"), QDir::currentPath());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setViewMode(QFileDialog::Detail);
  if (dialog.exec() && !dialog.selectedFiles().isEmpty()) {
    // The folder is set before the text is updated, because the tip for mode 3 names it. Folder
    // and mode change only once the dialog is accepted.
    destinationFolder.setPath(dialog.selectedFiles().first());
    QSettings().setValue(QStringLiteral("destinationFolder"), destinationFolder.absolutePath());
    destinationMode = 3;
    updateDestinationText();
  }
  // A cancelled dialog keeps the previous choice, whose check marks the
  // menu's own toggling may have disturbed.
  refreshDestinationChecks();
}

// Changes only the subfolder rule; the destination mode stays, and the caption is rebuilt from
// both.
void MainWindow::chooseOrganizeMode(int mode) {
  if (!checksArmed) return;
  organizeMode = mode;
  updateDestinationText();
  refreshDestinationChecks();
}

// The numbers passed by these three slots must match the organizeMode cases in
// updateDestinationText and the tests in refreshDestinationChecks: 2 is PostScript family, 1
// Styling Group, 0 no subfolders.
void MainWindow::on_actionOrganizePSN_triggered() { chooseOrganizeMode(2); }

void MainWindow::on_actionOrganizeSGN_triggered() { chooseOrganizeMode(1); }

void MainWindow::on_actionOrganizeNone_triggered() { chooseOrganizeMode(0); }
