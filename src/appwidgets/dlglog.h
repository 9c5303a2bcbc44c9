#pragma once

#include <QDialog>
#include <QString>

#include "ui_dlglog.h"

// Shows the collected error log of one batch (reading or writing) and saves
// it as a text file. The driver opens it only for a log that is not empty
// and assigns the proposed path before running it.
class DlgLog : public QDialog, public Ui_DlgLog {
  Q_OBJECT

 public:
  DlgLog(const QString& operation, const QString& log, QWidget* parent = nullptr);

  // Where the save dialog starts: folder and file name.
  QString proposedPath;

  // The dialog shows notes of a batch that went well, not errors: its
  // title and heading say so, without the error colour.
  void showAsNotes(const QString& operation);
  // The batch has notes beside its errors: a button named `notes` ("3
  // notes") beside Save Log asks for them (notesRequested).
  void offerNotes(const QString& notes);
  // The notes button, once offered; null before.
  QPushButton* pushNotes = nullptr;

 signals:
  void notesRequested();

 public slots:
  // Asks for a file name and writes the log to it, replacing an existing
  // file. Cancel, a file that cannot be created and a failed write are
  // silent; the dialog stays open either way.
  void onSaveLog_triggered();

 protected:
  // The platform's save dialog; an empty result means cancelled.
  virtual QString askSavePath();
};
