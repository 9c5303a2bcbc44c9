/*
 * Loads stored settings into a form and writes them back on acceptance. The constructor fills the
 * widgets and also keeps the conflict mode and the pixels-per-em in members: conflictActivated
 * updates the first, accept falls back on the second. The zoom is stored as a factor but shown as
 * one of six radio buttons; zoomButtonId leads from factor to button, kZoomPercent back.
 */
#include "appwidgets/dlgpreferences.h"

#include <QAction>
#include <QSettings>

#include "appmodel/appsettings.h"
#include "appwidgets/zoom.h"
#include "updater/fvupdater.h"

namespace {

// Indexed by radio button id, so the order must match the radios array in the constructor and the
// ids zoomButtonId returns.
constexpr int kZoomPercent[] = {50, 75, 100, 125, 150, 200};
constexpr int kIconTextLength = 2;
constexpr int kListTextLength = 6;

}  // namespace

int DlgPreferences::zoomButtonId(double zoom) {
  // The fraction is cut off, not rounded: 1.619 gives 161 and still id 4. The factors accept
  // writes lie far enough from the limits that floating-point error cannot move them to another
  // button.
  int p = static_cast<int>(zoom * 100);
  if (p < 62) return 0;
  if (p < 87) return 1;
  if (p < 112) return 2;
  if (p < 137) return 3;
  if (p <= 161) return 4;
  return 5;
}

DlgPreferences::DlgPreferences(QWidget* parent) : QDialog(parent), zoomGroup_(this), conflictGroup_(this) {
  setupUi(this);
  convertFormFonts(this);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &DlgPreferences::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(pushUpdates, &QPushButton::clicked, this, &DlgPreferences::checkForUpdates);

  checkDeviceTables->hide();  // still read and written

  QSettings settings;
  // A key never stored means "on", as at start-up; reading it as off would
  // turn update checks off the first time OK is pressed.
  checkUpdates->setChecked(checkUpdatesSetting());

  QRadioButton* radios[] = {radioButton_1, radioButton_2, radioButton_3,
                            radioButton_4, radioButton_5, radioButton_6};
  for (int id = 0; id < 6; ++id) zoomGroup_.addButton(radios[id], id);
  zoomGroup_.setExclusive(true);
  zoomGroup_.button(zoomButtonId(settings.value("zoomUI", 1.0).toDouble()))->setChecked(true);

  textIcon->setText(settings.value("iconTextIcon").toString());
  textList->setText(settings.value("iconTextList").toString());
  conflictMode_ = settings.value("overwriteDestination", 0).toInt();
  checkDeviceTables->setChecked(settings.value("deviceTables", false).toBool());
  textSingleFont->setPlainText(settings.value("previewTextLong").toString());
  textManyFonts->setPlainText(settings.value("previewTextShort").toString());
  overlayPPM_ = overlayPPMSetting();
  textPPM->setText(QString::number(overlayPPM_));

  const char* modes[] = {"Rename", "Overwrite", "Skip"};
  for (int mode = 0; mode < 3; ++mode) {
    QAction* action = new QAction(tr(modes[mode]), &conflictGroup_);
    action->setCheckable(true);
    // The mode travels as the action's data, so the translated label plays no part in choosing it.
    action->setData(mode);
  }
  conflictGroup_.setExclusive(true);
  connect(selectorConflict, &YSelector::actionActivated, this, &DlgPreferences::conflictActivated);
  selectorConflict->addActions(conflictGroup_.actions());
  selectorConflict->setColorBg(Qt::white);
  // A stored mode outside 0 to 2 matches no action; the selector's text is then left alone and
  // conflictMode_ keeps the value.
  for (QAction* action : conflictGroup_.actions())
    if (action->data().toInt() == conflictMode_) action->setChecked(true);
  if (QAction* checked = conflictGroup_.checkedAction()) selectorConflict->setText(checked->text());
}

void DlgPreferences::accept() {
  QSettings settings;
  settings.setValue("previewTextLong", textSingleFont->toPlainText());
  settings.setValue("previewTextShort", textManyFonts->toPlainText());
  settings.setValue("iconTextIcon", textIcon->text().left(kIconTextLength));
  settings.setValue("iconTextList", textList->text().left(kListTextLength));
  settings.setValue("overwriteDestination", conflictMode_);
  settings.setValue("deviceTables", checkDeviceTables->isChecked());
  settings.setValue("checkUpdates", checkUpdates->isChecked());
  int id = zoomGroup_.checkedId();
  // With no button checked the id is -1, which must not index the table. Id 3 stores 125 * 0.01,
  // that is 1.25.
  settings.setValue("zoomUI", id >= 0 ? kZoomPercent[id] * 0.01 : 1.0);
  // An empty field, letters or 0 would ask for 0-pixel pictures later: the
  // value shown when the dialog opened stays.
  bool ok = false;
  // If the dialog opened with 54, "72" stores 72, while "7x" and "0" store 54.
  int ppm = textPPM->text().trimmed().toInt(&ok, 10);
  settings.setValue("overlayPPM", ok && ppm > 0 ? ppm : overlayPPM_);
  // Comes last, so whoever is told of the acceptance already reads the new values.
  QDialog::accept();
}

void DlgPreferences::checkForUpdates() { FvUpdater::sharedUpdater()->CheckForUpdatesNotSilent(); }

// The group, not the argument, says which action is checked; with none checked the mode stays.
void DlgPreferences::conflictActivated(QAction*) {
  if (QAction* checked = conflictGroup_.checkedAction()) conflictMode_ = checked->data().toInt();
}
