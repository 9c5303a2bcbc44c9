#include "updater/desktopopen.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace desktop {

bool openOrSay(const QUrl& url, QWidget* parent) {
  if (QDesktopServices::openUrl(url)) return true;
  // Qt writes its reason to standard error only, which a user started from
  // a menu never sees.
  const bool file = url.isLocalFile();
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(file ? QMessageBox::tr("Cannot Open File") : QMessageBox::tr("Cannot Open Page"));
  box.setText(file ? QMessageBox::tr("No viewer could be started for this file. Open it yourself:")
                   : QMessageBox::tr("No web browser could be started for this page. Open it yourself:"));
  box.setInformativeText(file ? url.toLocalFile() : url.toString());
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return false;
}

}  // namespace desktop
