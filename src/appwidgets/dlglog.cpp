/*
 * Shows a batch's log and can be recast as notes, gain a second button or write its text to a
 * file. The constructor fills the form, showAsNotes and offerNotes adapt it afterwards, and saving
 * gets its path from askSavePath, which a subclass can override.
 */
#include "appwidgets/dlglog.h"

#include <QFile>
#include <QFileDialog>
#include <QTextStream>

#include "appwidgets/zoom.h"

DlgLog::DlgLog(const QString& operation, const QString& log, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
  // The label's own text is the template: arg puts the operation in place of its place marker.
  label->setText(label->text().arg(operation));
  textLog->setPlainText(log);
  connect(pushSaveLog, &QPushButton::clicked, this, &DlgLog::onSaveLog_triggered);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DlgLog::showAsNotes(const QString& operation) {
  setWindowTitle(tr("Notes"));
  label->setText(tr("Notes on %1").arg(operation));
  label->setStyleSheet(QString());
}

void DlgLog::offerNotes(const QString& notes) {
  // Built on the first call only; later calls just change the text, so the signal is never
  // connected twice.
  if (!pushNotes) {
    pushNotes = new QPushButton(this);
    pushNotes->setFont(pushSaveLog->font());
    // Otherwise Return would press this button whenever it has the focus.
    pushNotes->setAutoDefault(false);
    // Beside Save Log; OK stays on the right.
    horizontalLayout->insertWidget(horizontalLayout->indexOf(pushSaveLog) + 1, pushNotes);
    connect(pushNotes, &QPushButton::clicked, this, &DlgLog::notesRequested);
  }
  pushNotes->setText(tr(" Show %1... ").arg(notes));
}

QString DlgLog::askSavePath() {
  return QFileDialog::getSaveFileName(this, tr("Save Log"), proposedPath, tr("Log File (*.log)"));
}

void DlgLog::onSaveLog_triggered() {
  QString path = askSavePath();
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
  QTextStream out(&file);
  out << textLog->toPlainText();
  out.flush();
  file.close();
}
