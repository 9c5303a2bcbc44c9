/*
 * Hands an address to the desktop and, if that fails, shows it in a modal message so the user can
 * open it by hand.
 */
#include "updater/desktopopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>

namespace desktop {

bool openOrSay(const QUrl& url, QWidget* parent) {
  if (QDesktopServices::openUrl(url)) return true;
  // Qt writes its reason to standard error only, which a user started from
  // a menu never sees.
  const bool file = url.isLocalFile();
  // A folder is also a local file here, so the choices below must test folder before file.
  const bool folder = file && QFileInfo(url.toLocalFile()).isDir();
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(folder ? QMessageBox::tr("Cannot Open Folder")
                     : file ? QMessageBox::tr("Cannot Open File")
                            : QMessageBox::tr("Cannot Open Page"));
  box.setText(folder ? QMessageBox::tr("No file manager could be started for this folder. Open it yourself:")
              : file ? QMessageBox::tr("No viewer could be started for this file. Open it yourself:")
                     : QMessageBox::tr("No web browser could be started for this page. Open it yourself:"));
  // A local file is shown as a plain path, without the file scheme.
  box.setInformativeText(file ? url.toLocalFile() : url.toString());
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.setStandardButtons(QMessageBox::Ok);
  // Blocks in its own event loop, so the caller gets false only after the user has closed the
  // message.
  box.exec();
  return false;
}

}  // namespace desktop
