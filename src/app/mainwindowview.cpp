// The window's commands that change how things are shown rather than what is
// converted: the user manual, preferences, the glyph map, icon and list view,
// the window's size, and the family filter bar.

#include <QAction>
#include <QSettings>
#include <QUrl>

#include "app/mainwindow.h"
#include "appmodel/ctargetitem.h"
#include "appwidgets/dlgpreferences.h"
#include "appwidgets/zoom.h"
#include "updater/desktopopen.h"
#include "views/glyphmapwindow.h"
#include "views/viewitems.h"

void MainWindow::on_actionKestrel_Help_triggered() {
  // The desktop's own viewer; a missing manual is the viewer's to report.
  desktop::openOrSay(QUrl::fromLocalFile(resourceFolderPath() + QStringLiteral("/kestrel4.pdf")), this);
}

void MainWindow::on_actionPreferences_triggered() {
  DlgPreferences dialog(this);
  zoomWidgetTree(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // The sample texts may have changed: every tile is drawn again.
  model.renderImages();
  listFonts->update();
  QSettings settings;
  if (!selection.isEmpty()) {
    const char* key = selection.size() == 1 ? "previewTextLong" : "previewTextShort";
    widgetPreview->setText(settings.value(QLatin1String(key), QString()).toString(), true);
  }
  overwriteMode = settings.value(QStringLiteral("overwriteDestination"), QString()).toInt();
}

void MainWindow::on_actionShow_Glyph_Map_Window_triggered(bool checked) {
  if (checked == glyphMapWindow->isVisible()) return;
  QSettings().setValue(QStringLiteral("showMap"), checked);
  glyphMapWindow->setVisible(checked);
}

// A click on the checked entry unchecks it: that asks for the other view.
void MainWindow::on_actionIconMode_triggered(bool checked) { switchViewMode(checked ? 0 : 1, checked, actionListMode); }

void MainWindow::on_actionListMode_triggered(bool checked) { switchViewMode(checked ? 1 : 0, checked, actionIconMode); }

void MainWindow::switchViewMode(int mode, bool checked, QAction* other) {
  if (mode == viewMode) return;
  viewMode = mode;
  other->setChecked(!checked);
  CTargetItem* shown = nullptr;
  if (auto* tile = qobject_cast<CTargetItemPanel*>(listFonts->firstSelectedItem())) shown = tile->target;
  listViewMode = viewMode;
  listFonts->storeSnapshot();
  listFonts->storeSelection();
  listFonts->updateModel();
  listFonts->restoreSelection();
  listFonts->update();
  // With nothing selected the list starts at its origin.
  listFonts->ensureVisible(shown);
  storeViewMode();
}

void MainWindow::storeViewMode() {
  QSettings().setValue(QStringLiteral("defaultViewMode"), viewMode);
  buttonNew->setVisible(viewMode == 1);
}

void MainWindow::on_actionMinimize_triggered() { showMinimized(); }

void MainWindow::on_actionMaximize_triggered() { showMaximized(); }

void MainWindow::on_actionEnterFullScreen_triggered() {
  if (!isFullScreen()) {
    actionEnterFullScreen->setText(tr("Exit Full Screen"));
    normalGeometry = geometry();
    showFullScreen();
  } else {
    actionEnterFullScreen->setText(tr("Enter Full Screen"));
    showNormal();
    setGeometry(normalGeometry);
  }
}

void MainWindow::on_actionFind_triggered() {
  frameFilter->show();
  searchField->setFocus();
}

void MainWindow::filterCleared() {
  // The text change runs filterUpdated with the empty text.
  searchField->setText(QString());
  frameFilter->hide();
}

void MainWindow::filterUpdated(const QString& text) {
  listFonts->storeSelection();
  model.filter = text;
  listFonts->updateModel();
  listFonts->restoreSelection();
  listFonts->update();
  targetSelectionChanged();
}
