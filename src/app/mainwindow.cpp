#include "app/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>

#include "app/enginesetup.h"
#include "appmodel/ctargetitem.h"
#include "appmodel/logcategory.h"
#include "appmodel/uizoom.h"
#include "appwidgets/dlgnote.h"
#include "appwidgets/namevalidator.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/thetoolbar.h"
#include "appwidgets/ywraplayout.h"
#include "appwidgets/zoom.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "views/glyphmapwindow.h"
#include "views/viewitems.h"
#include "workspace2/kuserver.h"

MainWindow* theMainWindow = nullptr;

namespace {

// The long preview text, one target selected.
const char kPreviewTextLong[] =
    "The quick brown fox jumps over the lazy dog. $123.45! €678,90? Victor jagt zwölf Boxkämpfer quer über den "
    "großen Sylter Deich. Voix ambiguë d’un cœur qui au zéphyr préfère les jattes de kiwi. Jovencillo "
    "emponzoñado de whisky: ¡qué figurota exhibe! Książęcych spóźnień czułość. Příliš žluťoučký kůň úpěl "
    "ďábelské ódy. Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt "
    "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi "
    "ut aliquip ex ea commodo consequat.";
const char kPreviewTextShort[] = "The quick brown fox jumps over the lazy dog. $123.45! €678,90?";

const int kPreviewSizes[] = {8, 9, 10, 12, 14, 18, 24, 36, 48, 64, 72, 96, 144, 288};

}  // namespace

QString stripExtension(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype point = name.indexOf(QLatin1Char('.'));
  if (point < 0) return path;
  return info.path() + QLatin1Char('/') + name.left(point);
}

QString MainWindow::resourceFolderPath() {
  const QString beside = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"))
                             .canonicalFilePath();
  if (!beside.isEmpty() && QFileInfo(beside).isDir()) return beside;
  // An installed program finds its share folder from where it was
  // installed, whatever prefix that was.
  const QString shared = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrel"))
                             .canonicalFilePath();
  if (!shared.isEmpty() && QFileInfo(shared + QStringLiteral("/standard.nam")).isFile()) return shared;
  const QString installed = QFileInfo(QStringLiteral(KESTREL_INSTALL_DATA_DIR)).canonicalFilePath();
  if (!installed.isEmpty() && QFileInfo(installed).isDir()) return installed;
  const QString built = QFileInfo(QStringLiteral(KESTREL_BUILD_RESOURCES_DIR)).canonicalFilePath();
  if (!built.isEmpty() && QFileInfo(built).isDir()) return built;
  return QFileInfo(QStringLiteral(KESTREL_RESOURCES_DIR)).canonicalFilePath();
}

void MainWindow::writeDefaultSettings() {
  QSettings settings;
  const std::pair<const char*, QVariant> defaults[] = {
      {"previewTextLong", QString::fromUtf8(kPreviewTextLong)},
      {"previewTextShort", QString::fromUtf8(kPreviewTextShort)},
      {"iconTextIcon", QStringLiteral("Ag")},
      {"iconTextList", QStringLiteral("AzCdQg")},
      {"defaultProfile", 1},
      {"defaultDestination", 0},
      {"defaultOrganize", 1},
      {"overwriteDestination", 0},
  };
  for (const auto& [key, value] : defaults)
    if (!settings.contains(QLatin1String(key))) settings.setValue(QLatin1String(key), value);
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(parent, QGuiApplication::queryKeyboardModifiers()) {}

MainWindow::MainWindow(QWidget* parent, Qt::KeyboardModifiers heldAtStart) : QMainWindow(parent) {
  theMainWindow = this;
  useApplicationToolId();
  refreshTimer = new QTimer(this);

  setupUi(this);
  convertFormFonts(this);
  setUiZoom(QSettings().value(QStringLiteral("zoomUI"), 1.0).toDouble());

  connect(&bannerTimer, &QTimer::timeout, this, &MainWindow::beginExpirationHide);
  bannerAnimation = new QPropertyAnimation(this, "expirationOpacity", this);
  selectorResults->hide();
  selectorNotes->hide();
  connect(selectorNotes, &YSelector::clicked, this, &MainWindow::showBatchNotes);
  progressWidget = new ProgressWidget(this);
  searchField->setAttribute(Qt::WA_MacShowFocusRect, false);

  loadResources();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  writeDefaultSettings();

  {
    QSettings settings;
    destinationMode = settings.value(QStringLiteral("defaultDestination"), destinationMode).toInt();
    profileIndex = settings.value(QStringLiteral("defaultProfile"), profileIndex).toInt();
    organizeMode = settings.value(QStringLiteral("defaultOrganize"), organizeMode).toInt();
    overwriteMode = settings.value(QStringLiteral("overwriteDestination"), overwriteMode).toInt();
    destinationFolder.setPath(
        settings.value(QStringLiteral("destinationFolder"), destinationFolder.path()).toString());
    viewMode = settings.value(QStringLiteral("defaultViewMode"), viewMode).toInt();
  }
  listViewMode = viewMode;

  // A dock of the window, so that its place is part of the saved state.
  glyphMapWindow = new GlyphMapWindow(this);
  glyphMapWindow->setObjectName(QStringLiteral("GlyphMapWindow"));
  addDockWidget(Qt::RightDockWidgetArea, glyphMapWindow);
  glyphMapWindow->hide();
  // Closed with its own button (floating, the main window is not active
  // then, and the refresh of the actions waits for a change), the tool
  // bar's button is put out at once: its next click shows the map again.
  connect(glyphMapWindow, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible) syncGlyphMapAction();
  });

  listFonts->setModel(&model);
  listFonts->setFocus();
  connect(listFonts, &CIconViewWidget::modelChanging, this, qOverload<int>(&MainWindow::storeUndo));
  connect(listFonts, &CIconViewWidget::selectionChanged, this, &MainWindow::targetSelectionChanged);
  selectionFonts_ = new SelectionFonts(model, this);
  connect(selectionFonts_, &SelectionFonts::arrived, this, &MainWindow::showSelectionFonts);
  connect(listFonts, &CIconViewWidget::modelChanged, this, &MainWindow::modelChangedSignal);

  widgetPreview->setScrollBar(scrollPreview);
  connect(scrollPreview, &QScrollBar::valueChanged, widgetPreview, &FontPreviewWidget::scrollTo);

  progressWidget->hide();
  progressWidget->setCallbackValue(-1);

  centralLayout = new QVBoxLayout(Ui_MainWindow::centralWidget);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  toolbar = new TheToolbar(this, uiZoom());
  centralLayout->addWidget(toolbar);
  centralLayout->addWidget(splitterVertical);

  toolbar->setActions({actionShow_Preview_Panel, actionShow_Font_Info_Panel, actionShow_Glyph_Map_Window,
                       actionConvert_Fonts, actionAdd_Font_Files, actionAdd_Folder, actionAdd_System_Font,
                       actionIconMode, actionListMode});
  actionIconMode->setChecked(viewMode == 0);
  actionListMode->setChecked(viewMode == 1);
  buildOutputMenus();

  buttonNew->setDefaultAction(actionSortTypographically);
  auto* sortMenu = new QMenu(buttonNew);
  sortMenu->addAction(actionSortTypographically);
  sortMenu->addAction(actionSortAlphabetically);
  buttonNew->setMenu(sortMenu);
  // The sort order matters in list view only.
  buttonNew->setVisible(viewMode == 1);

  parametersLayout = new YWrapLayout(frameParameters);
  parametersLayout->setContentsMargins(5, 4, 0, 3);
  parametersLayout->setSpacing(0);
  parametersLayout->setHorizontalSpacing(0);
  parametersLayout->setVerticalSpacing(0);
  parametersLayout->addWidget(styleWeight);
  parametersLayout->addWidget(labelComma1);
  parametersLayout->addSpacer(4);
  parametersLayout->addWidget(styleWidth);
  parametersLayout->addWidget(labelComma2);
  parametersLayout->addSpacer(4);
  parametersLayout->addWidget(styleSlope);
  CTargetItemPanel::createParametersMenu();
  for (YSelector* s : {editNamesSLN, selectorPreviewSize, styleWeight, styleWidth, styleSlope})
    s->setColorBg(Qt::white);
  for (YSelector* s : {labelNames, labelCredit, labelSource}) s->setUnderlined(false);
  styleWeight->addActions(CTargetItemPanel::weightGroup->actions());
  styleWidth->addActions(CTargetItemPanel::widthGroup->actions());
  styleSlope->addActions(CTargetItemPanel::slopeGroup->actions());
  for (YSelector* s : {styleWeight, styleWidth, styleSlope}) s->setAutoLabel(false);

  setupRecentFiles();

  undoAction = new QAction(tr("Undo"), this);
  undoAction->setShortcuts(QKeySequence::Undo);
  redoAction = new QAction(tr("Redo"), this);
  redoAction->setShortcuts(QKeySequence::Redo);
  menuEdit->insertAction(actionCut, undoAction);
  menuEdit->insertAction(actionCut, redoAction);
  menuEdit->insertSeparator(actionCut);
  connect(undoAction, &QAction::triggered, this, &MainWindow::triggeredUndo);
  connect(redoAction, &QAction::triggered, this, &MainWindow::triggeredRedo);
  setupEditActions();
  // Actions in no menu still answer their shortcuts.
  addActions({actionSave_to_SVG, actionFilterBold, actionFilterShadow, actionMerge_Fonts, actionGenerate_Styles});

  actionSortTypographically->setChecked(listSortOrder == 0);
  actionSortAlphabetically->setChecked(listSortOrder == 1);

  connect(listFonts, &CIconViewWidget::gotFocus, listFonts, qOverload<>(&QWidget::update));
  connect(widgetPreview, &FontPreviewWidget::exportPfdRequested, this, &MainWindow::on_actionExport_PDF_triggered);
  connect(widgetPreview, &FontPreviewWidget::pdfExportBegin, this, &MainWindow::on_printBegin);
  connect(widgetPreview, &FontPreviewWidget::pdfExportEnd, this, &MainWindow::on_printEnd);
  connect(widgetPreview, &FontPreviewWidget::pdfExportPage, this, &MainWindow::on_printPage);
  connect(glyphMapWindow, &GlyphMapWindow::pdfExportBegin, this, &MainWindow::on_printBegin);
  connect(glyphMapWindow, &GlyphMapWindow::pdfExportEnd, this, &MainWindow::on_printEnd);
  connect(glyphMapWindow, &GlyphMapWindow::pdfExportPage, this, &MainWindow::on_printPage);
  connect(this, &MainWindow::stopPressed, widgetPreview, &FontPreviewWidget::stopPrint);
  connect(this, &MainWindow::stopPressed, glyphMapWindow, &GlyphMapWindow::stopPressed);

  for (int size : kPreviewSizes) {
    auto* action = new QAction(tr("%1pt").arg(size), selectorPreviewSize);
    action->setData(size);
    selectorPreviewSize->addAction(action);
  }
  const int previewSize = QSettings().value(QStringLiteral("previewFontSize"), 36).toInt();
  selectorPreviewSize->setText(QStringLiteral("%1").arg(previewSize));
  widgetPreview->setFontSize(previewSize);

  connect(progressWidget, &ProgressWidget::stop, this, &MainWindow::stopButtonClicked);
  targetSelectionChanged();

  const char* const linkNames[] = {"Regular", "Italic", "Bold", "BoldItalic"};
  for (int value = 0; value < 4; ++value) {
    auto* action = new QAction(tr(linkNames[value]), editNamesSLN);
    action->setData(value);
    editNamesSLN->addAction(action);
  }

  // Qt's regular expressions are PCRE2, which reads "_-\s" as a range and
  // refuses the whole pattern; the shared validator escapes the dash.
  nameValidator = newNameValidator(this);
  for (QLineEdit* edit : {editNamesTFN, editNamesTSN, editNamesSGN}) edit->setValidator(nameValidator);

  legendNames->hide();
  legendCredit->hide();
  selectorSource->addAction(actionReveal_Source);
  selectorSource->setAutoLabel(false);
  selectorResults->addAction(actionReveal_Results);
  selectorResults->setAutoLabel(false);
  setupPropertyPanel();
  connect(searchField, &YLineEditArrowDown::gotFocus, searchFrame, &YSearchFrame::setFocused);
  frameFilter->hide();
  setUpViewAndPanels();

  // Alt held at start: a fresh start without the stored window layout.
  const bool freshStart = heldAtStart & Qt::AltModifier;
  actionEnterFullScreen->setText(isFullScreen() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
  normalGeometry = geometry();
  if (!freshStart) {
    restorePanels();
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("geometry"), QByteArray()).toByteArray());
    restoreState(settings.value(QStringLiteral("windowState"), QByteArray()).toByteArray(), 0);
    glyphMapWindow->setVisible(settings.value(QStringLiteral("showMap"), false).toBool());
  }

  updateActions();
  connect(refreshTimer, &QTimer::timeout, this, &MainWindow::updateActions);
  refreshTimer->start(250);

  for (QWidget* w : {static_cast<QWidget*>(toolbar), glyphMapWindow->widget(), static_cast<QWidget*>(panelFonts),
                     static_cast<QWidget*>(panelFontInfo), static_cast<QWidget*>(panelPreview)})
    zoomWidgetTree(w);
  show();

  QSettings settings;
  if (!freshStart) {
    const int sideWidth = settings.value(QStringLiteral("sidePanelWidth"), 0).toInt();
    if (sideWidth > 0) {
      const QList<int> sizes = splitterVertical->sizes();
      const int total = sizes.value(0) + sizes.value(1);
      if (sideWidth < total / 2) splitterVertical->setSizes({total - sideWidth, sideWidth});
    }
  }
  if (freshStart || settings.value(QStringLiteral("noteAccepted"), 0).toInt() == 0) {
    DlgNote note(this);
    zoomWidgetTree(&note);
    if (note.exec() != QDialog::Accepted) {
      // The caller ends the program before its event loop starts.
      noteDeclined = true;
      refreshTimer->stop();
      return;
    }
    settings.setValue(QStringLiteral("noteAccepted"), 1);
  }
}

MainWindow::~MainWindow() {
  // The fonts a reading batch let go of are freed on a thread of its own:
  // it ends before the rest of the window goes.
  readingRelease_.wait();
  // A selected font being read again uses the import options and the log:
  // the read ends, and what it read goes, before they do.
  delete selectionFonts_;
  selectionFonts_ = nullptr;
  if (programLog == &log) programLog = &std::cerr;
  if (theMainWindow == this) theMainWindow = nullptr;
  // The tiles refer to the targets, which go first (the history is
  // destroyed before the widgets): the view lets go of them now.
  model.forgetTiles();
  listFonts->setModel(nullptr);
  // The cached glyph pictures, then the fonts of the cached packages.
  KuServer::clear();
  model.releaseAll();
}

void MainWindow::loadResources() {
  resourceFolder = resourceFolderPath();
  const QString pairList =
      QSettings().value(QStringLiteral("autoKernPairList"), resourceFolder + QStringLiteral("/kpairs.txt")).toString();
  if (!pairList.isEmpty()) readKernPairFile(QFile::encodeName(pairList).toStdString(), kernPairs);
  std::ifstream names(QFile::encodeName(resourceFolder + QStringLiteral("/standard.nam")).toStdString(),
                      std::ios::binary);
  if (names && ku::Nametable::global().empty()) {
    ku::Nametable::global().load(names);
    qCInfo(lcApp).noquote() << "Glyph names read from" << resourceFolder + QStringLiteral("/standard.nam");
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  closing = true;
  // Closing the window in the middle of a batch ends the batch too.
  if (batchRunning_) stopRequested = true;
  QSettings settings;
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("windowState"), saveState(0));
  QMainWindow::closeEvent(event);
}

void MainWindow::restorePanels() {
  QSettings settings;
  const bool info = settings.value(QStringLiteral("showFontInfo"), true).toBool();
  panelFontInfo->setVisible(info);
  actionShow_Font_Info_Panel->setChecked(info);
  const bool preview = settings.value(QStringLiteral("showPreview"), true).toBool();
  panelPreview->setVisible(preview);
  actionShow_Preview_Panel->setChecked(preview);
}

void MainWindow::showBanner(const QString& text, const QColor& color, double holdSeconds, double fadeSeconds) {
  // The banner takes the room the status bar has and never widens the
  // list (its least width is set to 1 in the form, in place of its text's):
  // a text longer than the room ends with an ellipsis, and is shown whole
  // as its tip.
  labelInfo->setText(text);
  labelInfo->setToolTip(text);
  bannerColor = color;
  bannerOpacity = 255;
  updateBannerStyle();
  bannerTimer.stop();
  bannerAnimation->stop();
  bannerTimer.start(static_cast<int>(holdSeconds * 1000));
  bannerAnimation->setStartValue(255);
  bannerAnimation->setEndValue(0);
  bannerAnimation->setEasingCurve(QEasingCurve::OutSine);
  bannerAnimation->setDuration(static_cast<int>(fadeSeconds * 1000));
}

void MainWindow::updateBannerStyle() {
  // Qt 6's style sheets take an alpha only in rgba(); in rgb() the whole
  // colour is refused and the label falls back to its palette.
  const auto style = [this](int opacity) {
    return QStringLiteral("QLabel {color: rgba(%1, %2, %3, %4);}")
        .arg(bannerColor.red())
        .arg(bannerColor.green())
        .arg(bannerColor.blue())
        .arg(opacity);
  };
  labelInfo->setStyleSheet(style(bannerOpacity));
  selectorResults->setStyleSheet(style(bannerOpacity));
  // The notes link does not fade with the banner: the notes of the last
  // batch stay reachable until another batch ends.
  selectorNotes->setStyleSheet(style(255));
}

void MainWindow::setExpirationOpacity(int opacity) {
  bannerOpacity = opacity;
  updateBannerStyle();
}

void MainWindow::beginExpirationHide() {
  bannerTimer.stop();
  bannerAnimation->start();
}

void MainWindow::stopButtonClicked() {
  stopRequested = true;
  // Said at once: the loop may finish a step before it ends.
  if (progressWidget->isVisible()) progressWidget->showStopping();
  emit stopPressed();
}

void MainWindow::storeUndo(int code) {
  ModelHistory::storeUndo(code);
  listFonts->storeSnapshot();
}

void MainWindow::storeUndo() { storeUndo(0); }

void MainWindow::targetModelChanged(bool rename, bool join, bool storeSelection) {
  model.removeRedundantPlaceholders();
  if (storeSelection) listFonts->storeSelection();
  model.organize(rename, join);
  // Pushing runs the command's redo, which shows the new list.
  undoStack.push(new ModelChangeCommand(snapshot, this, pendingCode));
}

void MainWindow::restoreModelSnapshot(const CModel& from) {
  ModelHistory::restoreModelSnapshot(from);
  model.filter = searchField->text();
  listFonts->updateModel();
  listFonts->restoreSelection();
  listFonts->update();
  targetSelectionChanged();
}

void MainWindow::targetSelectionChanged() {
  // A change while the program is in the background (a batch started from
  // the command line, an open event) is shown by one more refresh.
  idleRefreshed = false;
  listFonts->storeSelection();
  selection = model.selectedTargets();
  refreshPropertyPanel();
  // The fonts shown whole come from the cache or are read again off the
  // window's thread, each once; a preview of more fonts than it shows asks
  // only for the glyph map's. A window that is going asks for none.
  if (selectionFonts_)
    selectionFonts_->request(selection.size() <= kMaxPreviewFonts ? selection : selection.mid(0, 1));
  glyphMapFontId_ = 0;
  if (selection.isEmpty()) {
    glyphMapWindow->setPackage(nullptr, QString(), QString());
    widgetPreview->setPackages({});
    widgetPreview->setReading(false);
    return;
  }
  QSettings settings;
  const QString text = selection.size() == 1
                           ? settings.value(QStringLiteral("previewTextLong"), QString::fromUtf8(kPreviewTextLong))
                                 .toString()
                           : settings.value(QStringLiteral("previewTextShort"), QString::fromUtf8(kPreviewTextShort))
                                 .toString();
  widgetPreview->setText(text, false);
  showSelectionFonts();
}

void MainWindow::showSelectionFonts() {
  if (selection.isEmpty() || !selectionFonts_) return;
  const std::optional<ku::Package> first = selectionFonts_->first();
  if (!first || first->id != glyphMapFontId_) {
    glyphMapFontId_ = first ? first->id : 0;
    CTargetItem* target = selection.first();
    glyphMapWindow->setPackage(first ? &*first : nullptr, target->fullName, target->postScriptName);
  }
  const bool shown = selection.size() <= kMaxPreviewFonts;
  const QList<ku::Package> packages = shown ? selectionFonts_->packages() : QList<ku::Package>();
  widgetPreview->setPackages(packages);
  // Until the first of its fonts is there, the preview says it is being
  // read and keeps what is typed for it.
  widgetPreview->setReading(shown && packages.isEmpty() && !selectionFonts_->complete());
}

void MainWindow::syncGlyphMapAction() {
  if (glyphMapWindow->isVisible() != actionShow_Glyph_Map_Window->isChecked() && !closing) {
    QSettings().setValue(QStringLiteral("showMap"), glyphMapWindow->isVisible());
    actionShow_Glyph_Map_Window->setChecked(glyphMapWindow->isVisible());
  }
}

void MainWindow::modelChangedSignal() { targetModelChanged(true, true, true); }

bool MainWindow::hasSlot(const char* signature) const {
  return metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

void MainWindow::updateActions() {
  if (!progressWidget->isVisible() && !batchRunning_) stopRequested = false;
  // A batch holds the window's input until it ends, when the hold is let
  // go and the actions are brought up to date: the refresh must not enable
  // again what the hold disabled.
  if (inputHeld_) return;
  // Only a conversion that wrote something has results to show.
  actionReveal_Results->setEnabled(!lastWrittenFile.isEmpty());

  const bool idle = !QApplication::focusWidget() && !QApplication::activeWindow() &&
                    !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
  if (idle) {
    if (idleRefreshed) return;
    idleRefreshed = true;
  } else {
    idleRefreshed = false;
  }

  const int S = selection.size();
  if (glyphMapWindow->mapHasFocus()) {
    for (QAction* a : {undoAction, redoAction, actionCut, actionPaste, actionDelete, actionBackspace})
      a->setEnabled(false);
    kuParagraphBlock* map = glyphMapWindow->mapParagraph();
    actionCopy->setEnabled(map->actionCopy(true));
    actionSelect_All->setEnabled(map->actionSelectAll(true));
    undoAction->setText(tr("Undo"));
    redoAction->setText(tr("Redo"));
    widgetPreview->paragraph().setCursorVisible(false);
    actionExport_PDF->setEnabled(S > 0);
    actionExport_PDF->setText(tr("Export Glyph Map as PDF..."));
    actionSelect_Family->setEnabled(false);
    actionSelect_Styling_Group->setEnabled(false);
    return;
  }
  if (QApplication::focusWidget() == widgetPreview) {
    kuParagraphBlock& p = widgetPreview->paragraph();
    undoAction->setEnabled(p.actionUndo(true));
    redoAction->setEnabled(p.actionRedo(true));
    actionCut->setEnabled(p.actionCut(true));
    actionCopy->setEnabled(p.actionCopy(true));
    actionPaste->setEnabled(p.actionPaste(true));
    actionDelete->setEnabled(p.actionDelete(true));
    actionBackspace->setEnabled(p.actionBackspace(true));
    actionSelect_All->setEnabled(p.actionSelectAll(true));
    actionSelect_Family->setEnabled(false);
    actionSelect_Styling_Group->setEnabled(false);
    p.setCursorVisible(true);
    undoAction->setText(tr("Undo"));
    redoAction->setText(tr("Redo"));
    actionExport_PDF->setEnabled(S > 0);
    actionExport_PDF->setText(tr("Export Preview as PDF..."));
    return;
  }

  const int C = model.selectedCount();
  const int F = model.filteredCount;
  const int T = model.targetList.size();
  const int N = model.size();
  undoAction->setEnabled(undoStack.canUndo());
  redoAction->setEnabled(undoStack.canRedo());
  undoAction->setText(tr("Undo %1").arg(undoStack.undoText()));
  redoAction->setText(tr("Redo %1").arg(undoStack.redoText()));
  for (QAction* a : {actionSelect_Family, actionSelect_Styling_Group, actionDelete, actionCut, actionBackspace})
    a->setEnabled(C > 0 || S > 0);
  actionPaste->setEnabled(!clipboard.isEmpty());
  actionCopy->setEnabled(S > 0);
  actionSelect_All->setEnabled(T > 0 || F > 0);
  widgetPreview->paragraph().setCursorVisible(false);
  labelCount->setText(tr("Selected: %1/%2").arg(S).arg(N));
  labelFilter->setText(tr("Filtered: %1/%2").arg(F).arg(N));
  actionSortTypographically->setEnabled(viewMode == 1);
  actionSortAlphabetically->setEnabled(viewMode == 1);
  actionExport_PDF->setText(tr("Export PDF..."));
  actionExport_PDF->setEnabled(false);
  actionConvert_Fonts->setText(S == 0 ? tr("Convert All") : S == 1 ? tr("Convert Font") : tr("Convert Selected"));
  actionConvert_Fonts->setEnabled(F > 0);
  for (QAction* a : {actionFamilies_from_Styling, actionFamilies_from_PostScript, actionSeparate_Families,
                     actionOptimal_Styling, actionItalic_Styling_Only, actionSeparate_Styling,
                     actionBuild_Style_Names, actionBuild_Styling_Group_Names})
    a->setEnabled(S > 0);
  actionMerge_Families->setEnabled(S > 1);
  actionNew_Styling_Group->setEnabled(S > 0 || listFonts->findFamilyPanel(QString()) != nullptr);

  syncGlyphMapAction();

  // Effects: the table applies once the window has the effect's slot.
  const auto effect = [this](QAction* action, const char* slot, bool enabled) {
    action->setEnabled(enabled && hasSlot(slot));
  };
  effect(actionBlend_Fonts, "on_actionBlend_Fonts_triggered()", S == 2);
  effect(actionOverlay_Fonts, "on_actionOverlay_Fonts_triggered()", S > 0);
  effect(actionMerge_Fonts, "on_actionMerge_Fonts_triggered()", S > 1);
  effect(actionAuto_Kerning, "on_actionAuto_Kerning_triggered()", S > 0 && !kernPairs.empty());
  const std::pair<QAction*, const char*> filters[] = {
      {actionFilterBlur, "on_actionFilterBlur_triggered()"},
      {actionFilterPerspective, "on_actionFilterPerspective_triggered()"},
      {actionFilterTransform, "on_actionFilterTransform_triggered()"},
      {actionFilterSlant, "on_actionFilterSlant_triggered()"},
      {actionFilterSmooth, "on_actionFilterSmooth_triggered()"},
      {actionFilterRound, "on_actionFilterRound_triggered()"},
      {actionFilterSharp, "on_actionFilterSharp_triggered()"},
      {actionFilterBold, "on_actionFilterBold_triggered()"},
      {actionFilterOutline, "on_actionFilterOutline_triggered()"},
      {actionFilterTracking, "on_actionFilterTracking_triggered()"},
      {actionFilterDistort, "on_actionFilterDistort_triggered()"},
  };
  for (const auto& [action, slot] : filters) effect(action, slot, S > 0);
  effect(actionGenerate_Styles, "on_actionGenerate_Styles_triggered()", S == 1 && selection.first()->slv != 3);
}
