// The property panel: the names, style parameters, credits and source of
// the selected targets, their editors, and the panel's links to the desktop.
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <array>
#include <optional>

#include "app/desktoplinks.h"
#include "app/mainwindow.h"
#include "appwidgets/dlgmore.h"
#include "appwidgets/zoom.h"
#include "model/namehelpers.h"
#include "updater/desktopopen.h"
#include "views/kufontinfo.h"
#include "views/viewitems.h"

namespace {

// Change codes of the panel's edits (see ModelChangeCommand::changeText).
enum : int {
  // These codes go to storeUndo, one for each kind of edit, so the text of the undo step depends
  // on the value passed and not on which handler ran.
  kChangeFamilyName = 4,
  kChangeGroupName = 5,
  kChangeStyleName = 6,
  kChangeStyleCode = 7,
  kChangeWeight = 8,
  kChangeWidth = 9,
  kChangeSlope = 10,
};

// The name editors cut what is typed to the longest name a font's name
// records take for it.
constexpr int kNameEditorLimit = 31;
// A family name longer than this leaves little room for the style in the
// full name: the editor warns in dark red.
constexpr int kLongFamilyName = 24;
// Above this many selected fonts the preview shows a message instead.

enum Field {
  // The order is free, because records and flags are indexed by name, but kFieldCount must stay
  // last: it sizes the arrays and ends the comparison loop in refreshPropertyPanel.
  kTFN, kTSN, kSGN, kSLN, kWeight, kWidth, kSlope, kDesigner, kDesignerURL, kVendor, kVendorURL, kCopyright,
  kLicense, kLicenseURL, kTrademark, kDescription, kSourcePath, kFullName, kPostScriptName, kVersion,
  kFieldCount
};

// The font information keys of the credit fields.
const std::pair<Field, int> kInfoFields[] = {
    {kDesigner, 12}, {kDesignerURL, 13}, {kVendor, 10},    {kVendorURL, 11},   {kCopyright, 15},
    {kLicense, 20},  {kLicenseURL, 21},  {kTrademark, 16}, {kDescription, 17}, {kVersion, 18},
};

// Stands for a value the selected targets do not share. It is ordinary text in the editors, so the
// disabled state of the field, not the text, tells a mixed value from a real one.
const QString kDash = QStringLiteral("---");

// The code is the index into the table: 2 gives "Bold", while -1 or 4 gives an empty text instead
// of reading outside the array.
QString styleLinkNameOrBlank(int slv) {
  static const char* const names[] = {"Regular", "Italic", "Bold", "Bold Italic"};
  return slv >= 0 && slv < 4 ? QString::fromLatin1(names[slv]) : QString();
}

// The 20 texts of one target the panel compares across the selection.
std::array<QString, kFieldCount> displayRecord(CTargetItem* t) {
  // Entries start as empty strings, so a field that is not filled compares as equal and blank.
  std::array<QString, kFieldCount> r;
  r[kTFN] = t->tfn;
  r[kTSN] = t->tsn;
  r[kSGN] = t->sgn;
  r[kSLN] = styleLinkNameOrBlank(t->slv);
  r[kWeight] = t->weightName;
  r[kWidth] = t->widthName;
  r[kSlope] = t->slopeName;
  // The credits come from the style the source keeps: the panel reads no
  // font. A target without font gives empty credits.
  const ku::Package names = t->source.stylePackage();
  // The package is a local declared before info, so the pointer stays valid for as long as info is
  // read. Null stands for a target without a style.
  const kuFontInfo info(names.style ? &names : nullptr);
  for (auto [field, key] : kInfoFields) r[field] = info.value(key).toString();
  r[kSourcePath] = QString::fromStdString(t->source.record.path);
  r[kFullName] = t->fullName;
  r[kPostScriptName] = t->postScriptName;
  return r;
}

// Changes a copy of the editor's own palette, so its other colours stay. All three groups are set
// because a disabled or unfocused editor would otherwise fall back to its former text colour.
void setTextColor(QWidget* editor, const QColor& colour) {
  QPalette palette = editor->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Text, colour);
  editor->setPalette(palette);
}

// Red starts where the stored name gets cut: 31 characters are still black, the 32nd turns the
// text red and valueChangedTSN drops it.
QColor styleNameColor(const QString& text) { return text.size() < 32 ? QColor(Qt::black) : QColor(Qt::red); }

}  // namespace

// Must run once, since a second call would connect each signal again and run every handler twice
// for one click.
void MainWindow::setupPropertyPanel() {
  // textEdited comes with typing only and not with setText, so these two just recolour while the
  // user types. The model changes later, on editingFinished.
  connect(editNamesTFN, &QLineEdit::textEdited, this, &MainWindow::valueEditedTFN);
  connect(editNamesTSN, &QLineEdit::textEdited, this, &MainWindow::valueEditedTSN);
  connect(editNamesTFN, &QLineEdit::editingFinished, this, &MainWindow::valueChangedTFN);
  connect(editNamesTSN, &QLineEdit::editingFinished, this, &MainWindow::valueChangedTSN);
  connect(editNamesSGN, &QLineEdit::editingFinished, this, &MainWindow::valueChangedSGN);
  connect(editNamesSLN, &YSelector::actionActivated, this, &MainWindow::valueChangedSLV);
  connect(styleWeight, &YSelector::actionActivated, this, &MainWindow::valueChangedWeight);
  connect(styleWidth, &YSelector::actionActivated, this, &MainWindow::valueChangedWidth);
  connect(styleSlope, &YSelector::actionActivated, this, &MainWindow::valueChangedSlope);
  connect(buttonCreditVendorURL, &QPushButton::clicked, this, &MainWindow::creditVendorURL_clicked);
  connect(buttonCreditDesignerURL, &QPushButton::clicked, this, &MainWindow::creditDesignerURL_clicked);
  connect(buttonCreditLicenseURL, &QPushButton::clicked, this, &MainWindow::creditLicenseURL_clicked);
  connect(buttonCreditLicenseMore, &QPushButton::clicked, this, &MainWindow::creditLicenseMore_clicked);
  connect(buttonCreditDescriptionMore, &QPushButton::clicked, this, &MainWindow::creditDescriptionMore_clicked);
  // triggered brings the application picked from the menu, clicked is the button itself. They are
  // separate paths: openWith starts that application, openWithClicked leaves the choice to the
  // desktop.
  connect(buttonOpenWith, &QToolButton::triggered, this, &MainWindow::openWith);
  connect(buttonOpenWith, &QToolButton::clicked, this, &MainWindow::openWithClicked);
  connect(listFonts, &CIconViewWidget::contextMenuRequested, this, &MainWindow::contextMenuRequested);
  connect(listFonts, &CIconViewWidget::itemDoubleClick, this, &MainWindow::itemDoubleClicked);
  // Sources made from now on list the applications that open them.
  CTargetSource::setApplicationLister(desktop::openWithApplications);
}

// Fills the panel from the selection in one pass: it compares the records of all targets, writes
// shared values or dashes, then sets the menu ticks and the source section. An empty selection
// hides the sections and returns before any record is built.
void MainWindow::refreshPropertyPanel() {
  const int count = static_cast<int>(selection.size());
  if (count == 0) {
    labelPanic->setText(tr("no font is selected"));
    labelPanic->show();
    for (QWidget* w : {sectionNames, sectionCredit, sectionSource}) w->hide();
    widgetPreview->setPanicMessage(tr("no font is selected"));
    actionReveal_Source->setEnabled(false);
    selectorSource->setEnabled(false);
    return;
  }
  labelPanic->hide();
  for (QWidget* w : {sectionNames, sectionCredit, sectionSource}) w->show();
  // A selection of exactly kMaxPreviewFonts fonts still passes the empty message; one more brings
  // the text.
  widgetPreview->setPanicMessage(count > kMaxPreviewFonts ? tr("too many fonts selected") : QString());

  // A value is shown only when every selected target has it.
  const std::array<QString, kFieldCount> first = displayRecord(selection.first());
  // One flag for each field, cleared at the first difference and never set again. Two targets of
  // one family with the styles Bold and Italic keep kTFN true and turn kTSN false; a single target
  // skips the loop and keeps every flag.
  std::array<bool, kFieldCount> common;
  common.fill(true);
  for (int i = 1; i < count; ++i) {
    // A full record is built for each further target, so the cost of a refresh grows with the
    // selection.
    const std::array<QString, kFieldCount> other = displayRecord(selection.at(i));
    for (int f = 0; f < kFieldCount; ++f)
      if (common[f] && other[f] != first[f]) common[f] = false;
  }
  const auto shown = [&](int f) { return common[f] ? first[f] : kDash; };

  // Runs in step with lineFields below: entry i of one belongs to entry i of the other, so add or
  // move entries in both.
  const std::pair<QLineEdit*, QWidget*> lines[] = {
      {editNamesTFN, labelTFN}, {editNamesTSN, labelTSN}, {editNamesSGN, labelSGN},
      {editCreditVendor, labelVendor}, {editNamesFFN, labelFFN}, {editNamesPSN, labelPSN}};
  const int lineFields[] = {kTFN, kTSN, kSGN, kVendor, kFullName, kPostScriptName};
  for (int i = 0; i < int(std::size(lines)); ++i) {
    const int f = lineFields[i];
    // setText also resets the editor's modified flag, so a refresh is not taken for an edit when
    // the field later loses the focus.
    lines[i].first->setText(shown(f));
    lines[i].first->setEnabled(common[f]);
    lines[i].second->setEnabled(common[f]);
  }
  // The colours of the last edit do not carry over to another selection.
  valueEditedTFN(editNamesTFN->text());
  // setText sends no textEdited, so the colour has to be set here by hand.
  setTextColor(editNamesTSN, styleNameColor(editNamesTSN->text()));
  editVersion->setText(common[kVersion] ? first[kVersion] : QStringLiteral("-"));
  editVersion->setEnabled(common[kVersion]);
  labelVersion->setEnabled(common[kVersion]);

  const std::pair<QPlainTextEdit*, QWidget*> texts[] = {
      {editCreditDesigner, labelDesigner}, {editCreditCopyright, labelCopyright}, {editCreditLicense, labelLicense},
      {editCreditTrademark, labelTrademark}, {editCreditDescription, labelDescription}};
  const int textFields[] = {kDesigner, kCopyright, kLicense, kTrademark, kDescription};
  for (int i = 0; i < int(std::size(texts)); ++i) {
    const int f = textFields[i];
    texts[i].first->setPlainText(shown(f));
    texts[i].first->setEnabled(common[f]);
    texts[i].second->setEnabled(common[f]);
    // A long licence or description then shows from its beginning and not from where the previous
    // text was scrolled to.
    texts[i].first->verticalScrollBar()->setValue(0);
  }
  buttonCreditLicenseMore->setEnabled(common[kLicense]);
  const std::pair<QPushButton*, int> links[] = {
      {buttonCreditDesignerURL, kDesignerURL}, {buttonCreditVendorURL, kVendorURL}, {buttonCreditLicenseURL, kLicenseURL}};
  for (auto [button, f] : links) {
    // A link that all targets share may still be empty, and an empty one must not be clickable.
    const bool usable = common[f] && !first[f].isEmpty();
    button->setEnabled(usable);
    // The tooltip is more than a hint: openCreditUrl reads the address back from it, so any change
    // to this text changes what the click opens.
    button->setToolTip(usable ? first[f] : kDash);
  }

  editNamesSLN->setText(shown(kSLN));
  editNamesSLN->setEnabled(common[kSLN]);
  const std::pair<YSelector*, int> parameters[] = {{styleWeight, kWeight}, {styleWidth, kWidth}, {styleSlope, kSlope}};
  for (auto [selector, f] : parameters) {
    // A shared but empty parameter shows the dash like a mixed one, yet its selector stays
    // enabled, so the user can still pick a value.
    const bool known = common[f] && !first[f].isEmpty();
    selector->setText(known ? first[f] : kDash);
    selector->setEnabled(common[f]);
  }
  labelParameters->setEnabled(common[kWeight] || common[kWidth] || common[kSlope]);
  legendNames->setText(common[kTFN] && common[kTSN] ? first[kTFN] + QLatin1Char(' ') + first[kTSN]
                                                    : tr("multiple fonts selected"));

  // The shared parameters menu ticks the common values.
  int length = 0;
  // Both are outputs of the word searches and are overwritten by each call, so a result has to be
  // copied before the next search.
  int value = 0;
  // Stays 400 when the weights differ, when the name is not a known weight word or when its value
  // is not above zero.
  double weight = 400;
  if (common[kWeight] && ku::findWeightWord(toStdString(first[kWeight]), length, value) >= 0 && value > 0)
    weight = value;
  double width = 0;
  // Looks up the width used when the targets have none in common; 5 steps in if the search yields
  // no positive value.
  ku::findWidthWord("Normal", length, value);
  width = value > 0 ? value : 5;
  if (common[kWidth] && ku::findWidthWord(toStdString(first[kWidth]), length, value) >= 0 && value > 0) width = value;
  const QString slope = common[kSlope] ? first[kSlope] : QStringLiteral("Plain");
  CTargetItemPanel::checkParameters(slope, weight, width);

  // Comes last and only for a non-empty selection, since the empty case has already returned.
  refreshSourceSection();
}

// Takes down the menu of the former selection, then builds it anew for a single target. It also
// stores the resolved path in actionReveal_Source, where the reveal and open handlers find it.
void MainWindow::refreshSourceSection() {
  // The actions belong to the old group, so they leave the button before the group is deleted
  // below.
  for (QAction* a : buttonOpenWith->actions()) buttonOpenWith->removeAction(a);
  buttonOpenWith->setDefaultAction(nullptr);
  // Deletes the actions too, as they are its children. On the first run the pointer may be null,
  // which delete accepts; it is reset at once because the early returns below leave no new group.
  delete openWithGroup;
  openWithGroup = nullptr;
  if (selection.size() != 1) {
    selectorSource->setText(tr("multiple fonts selected"));
    selectorSource->setEnabled(false);
    buttonOpenWith->setEnabled(false);
    actionReveal_Source->setEnabled(false);
    return;
  }
  CTargetItem* target = selection.first();
  const QString path = QString::fromStdString(target->source.record.path);
  const QFileInfo info(path);
  selectorSource->setText(info.fileName());
  selectorSource->setEnabled(true);
  // A file that is gone has no canonical path.
  const QString canonical = path.isEmpty() ? QString() : info.canonicalFilePath();
  const QFileInfo canonicalInfo(canonical);
  // The data is the one place reveal, openWithClicked and openWith take the path from. It is empty
  // for a file that is gone, which makes the two open handlers do nothing.
  actionReveal_Source->setData(canonical);
  // A folder is enough to enable the action, while a file must also be readable.
  actionReveal_Source->setEnabled(!canonical.isEmpty() &&
                                  (canonicalInfo.isDir() || (canonicalInfo.isFile() && canonicalInfo.isReadable())));

  const QStringList& applications = target->source.applications;
  if (applications.isEmpty()) {
    buttonOpenWith->setText(tr("Open With"));
    buttonOpenWith->setEnabled(false);
    return;
  }
  openWithGroup = new QActionGroup(this);
  for (const QString& application : applications) {
    // The action shows the readable name but carries the original list entry as data, which
    // openWith hands to the launcher. The group as parent lets the next refresh delete it.
    auto* action = new QAction(desktop::applicationName(application), openWithGroup);
    action->setData(application);
  }
  // The button itself opens the file with the desktop's default handler, so
  // it shows the default application's name without making it its action:
  // as its default action a click would open the file twice.
  buttonOpenWith->setText(openWithGroup->actions().first()->text());
  // Fills the drop-down menu; choosing an entry there arrives as the button's triggered signal.
  buttonOpenWith->addActions(openWithGroup->actions());
  buttonOpenWith->setEnabled(true);
}

void MainWindow::valueEditedTFN(const QString& text) {
  // A name of 24 characters is black and one of 25 is dark red. This is a warning only, as the
  // name is stored in full up to 31.
  setTextColor(editNamesTFN, text.size() > kLongFamilyName ? QColor(Qt::darkRed) : QColor(Qt::black));
}

void MainWindow::valueEditedTSN(const QString& text) { setTextColor(editNamesTSN, styleNameColor(text)); }

void MainWindow::valueChangedTFN() {
  // editingFinished also comes when the field loses the focus unchanged, or
  // while it shows the dash of a mixed selection: no change, no step.
  if (!editNamesTFN->isEnabled() || selection.isEmpty() || !editNamesTFN->isModified()) return;
  // Cleared before the model changes, so that Enter followed by the loss of focus gives one undo
  // step and not two.
  editNamesTFN->setModified(false);
  const QString text = editNamesTFN->text().left(kNameEditorLimit);
  // The undo step is stored before the first target changes; after the loop it could only see the
  // new names. The other handlers keep the same order.
  storeUndo(kChangeFamilyName);
  for (CTargetItem* t : selection) t->setTFN(text);
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedTSN() {
  if (!editNamesTSN->isEnabled() || selection.isEmpty() || !editNamesTSN->isModified()) return;
  editNamesTSN->setModified(false);
  const QString typed = editNamesTSN->text();
  const QString text = typed.left(kNameEditorLimit);
  // Coloured by the text as typed, not as cut: 32 characters stay red although only 31 are stored.
  setTextColor(editNamesTSN, styleNameColor(typed));
  storeUndo(kChangeStyleName);
  for (CTargetItem* t : selection) t->setTSN(text);
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedSGN() {
  if (!editNamesSGN->isEnabled() || selection.isEmpty() || !editNamesSGN->isModified()) return;
  editNamesSGN->setModified(false);
  // Taken at full length, unlike the family and style names.
  const QString text = editNamesSGN->text();
  storeUndo(kChangeGroupName);
  for (CTargetItem* t : selection) t->setSGN(text);
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedSLV(QAction* action) {
  if (!action) return;
  const int value = action->data().toInt();
  // Only the four codes that styleLinkNameOrBlank can name are accepted. Others leave before an
  // undo step is stored.
  if (value < 0 || value > 3) return;
  storeUndo(kChangeStyleCode);
  for (CTargetItem* t : selection) t->setSLV(value);
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedWeight(QAction*) {
  // Reads the tick in the shared menu group instead of the action passed in. With no group or no
  // ticked entry nothing changes and no undo step appears.
  QAction* checked = CTargetItemPanel::weightGroup ? CTargetItemPanel::weightGroup->checkedAction() : nullptr;
  if (!checked) return;
  const double weight = checked->data().toInt();
  storeUndo(kChangeWeight);
  for (CTargetItem* t : selection) {
    // Weight and width are set by one call, so each target passes its own width back and a mixed
    // selection keeps its different widths.
    t->setWidthAndWeight(t->width, weight);
    // The style name is built after the parameter is set and before the remaining names are
    // rebuilt. The width and slope handlers follow the same sequence.
    t->buildTSN();
    t->rebuildNames();
  }
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedWidth(QAction*) {
  QAction* checked = CTargetItemPanel::widthGroup ? CTargetItemPanel::widthGroup->checkedAction() : nullptr;
  if (!checked) return;
  // The entries carry minus the width class.
  const double width = -checked->data().toInt();
  storeUndo(kChangeWidth);
  for (CTargetItem* t : selection) {
    // The sign was turned above, so an entry with the data -5 sets width 5. Each target keeps its
    // own weight.
    t->setWidthAndWeight(width, t->weight);
    t->buildTSN();
    t->rebuildNames();
  }
  targetModelChanged(true, true, true);
}

void MainWindow::valueChangedSlope(QAction*) {
  QAction* checked = CTargetItemPanel::slopeGroup ? CTargetItemPanel::slopeGroup->checkedAction() : nullptr;
  if (!checked) return;
  // The entry's visible text is the value itself, unlike weight and width, which use the data.
  // Rewording a menu entry would change what is stored in the targets.
  const QString slope = checked->text();
  storeUndo(kChangeSlope);
  for (CTargetItem* t : selection) {
    t->setSlope(slope);
    t->buildTSN();
    t->rebuildNames();
  }
  targetModelChanged(true, true, true);
}

// Links to the desktop.

void MainWindow::on_actionReveal_Results_triggered() {
  // Results written beside their sources leave no results folder; the last
  // file written still says where they went.
  desktop::reveal(desktop::resultsToReveal(resultsFolder, lastWrittenFile), this);
}

void MainWindow::on_actionReveal_Source_triggered() { desktop::reveal(actionReveal_Source->data().toString(), this); }

// The button's own click: the path comes from the action's data, so it is the canonical one and
// not the name shown in the selector.
void MainWindow::openWithClicked() {
  const QString path = actionReveal_Source->data().toString();
  if (!path.isEmpty()) desktop::openOrSay(QUrl::fromLocalFile(path), this);
}

// Both parts come from refreshSourceSection: the application from the chosen entry's data, the
// file from actionReveal_Source.
void MainWindow::openWith(QAction* action) {
  const QString path = actionReveal_Source->data().toString();
  if (!action || path.isEmpty()) return;
  desktop::launch(action->data().toString(), path);
}

// Shared by the three credit buttons. The address is the tooltip set by the last refresh, and a
// text that gives no valid URL is ignored.
void MainWindow::openCreditUrl(QAbstractButton* button) {
  const QUrl url = desktop::creditLinkUrl(button->toolTip());
  if (url.isValid()) desktop::openOrSay(url, this);
}

void MainWindow::creditVendorURL_clicked() { openCreditUrl(buttonCreditVendorURL); }
void MainWindow::creditDesignerURL_clicked() { openCreditUrl(buttonCreditDesignerURL); }
void MainWindow::creditLicenseURL_clicked() { openCreditUrl(buttonCreditLicenseURL); }

// The dialog is modal and lives on the stack, so it is gone on return. It is zoomed after its
// content is set and before it is shown.
void MainWindow::showMoreText(const QString& title, const QString& text) {
  DlgMore dialog(this);
  dialog.setContent(title, text);
  zoomWidgetTree(&dialog);
  dialog.exec();
}

// Shows what the editor holds, so the text is that of the last refresh and no font information is
// looked up again.
void MainWindow::creditDescriptionMore_clicked() {
  showMoreText(tr("Description"), editCreditDescription->toPlainText());
}

void MainWindow::creditLicenseMore_clicked() { showMoreText(tr("License (EULA)"), editCreditLicense->toPlainText()); }
