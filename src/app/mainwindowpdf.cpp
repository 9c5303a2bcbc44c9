// PDF specimens: Export PDF goes to the glyph map or the preview, whichever
// has the focus; long exports show the progress overlay with its stop button.

#include <QApplication>
#include <QRegularExpression>

#include <cmath>

#include "app/mainwindow.h"
#include "appmodel/uizoom.h"
#include "appwidgets/progresswidget.h"
#include "views/glyphmapwindow.h"

namespace {

// Exports of more pages than this show the overlay and can be stopped.
constexpr int kQuietPages = 100;

}  // namespace

QString MainWindow::previewPdfFileName() const {
  const QString fonts =
      selection.size() == 1 ? selection.first()->postScriptName : QStringLiteral("%1-fonts").arg(selection.size());
  static const QRegularExpression dropped(QStringLiteral("\\s|[/\\\\,:]"));
  QString text = widgetPreview->text(false).remove(dropped).left(8);
  if (text.isEmpty()) text = QStringLiteral("Preview");
  // The size in points with its fraction dropped; the paragraph keeps it in
  // pixels at the UI zoom.
  const int points = static_cast<int>(std::floor(widgetPreview->paragraph().fontSize() / uiZoom() + 1e-9));
  return cleanPathComponent(QStringLiteral("Kestrel_%1_%2_%3pt.pdf").arg(fonts, text).arg(points));
}

void MainWindow::on_actionExport_PDF_triggered() {
  if (glyphMapWindow->mapHasFocus()) {
    glyphMapWindow->exportPDF();
    return;
  }
  if (QApplication::focusWidget() != widgetPreview) return;
  widgetPreview->exportPdf(previewPdfFileName());
}

void MainWindow::on_printBegin(int pages) {
  if (pages > kQuietPages) showProgress(pages, false);
}

void MainWindow::on_printPage(int page) {
  if (!progressWidget->isVisible()) return;
  progressWidget->setMessage(tr("Printing page %1").arg(page + 1));
  progressWidget->setValue(page);
  QCoreApplication::processEvents();
  if (stopRequested) emit stopPressed();
}

void MainWindow::on_printEnd() {
  progressWidget->hide();
  progressWidget->setCallbackValue(-1);
}
