// The "Add Recent Font Files" submenu: the files read last, kept in the
// settings store, newest first.

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "app/mainwindow.h"

namespace {

constexpr int kRecentFiles = 8;

const QString& recentFilesKey() {
  static const QString key = QStringLiteral("recentFileList");
  return key;
}

// Links and "." or ".." resolved; empty when the file does not exist.
QString canonicalPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

void MainWindow::setupRecentFiles() {
  for (int i = 0; i < kRecentFiles; ++i) {
    auto* action = new QAction(this);
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
    recentFileActions.append(action);
    menuRecentFonts->addAction(action);
  }
  menuRecentFonts->addSeparator();
  clearRecentAction = new QAction(tr("Clear Menu"), this);
  connect(clearRecentAction, &QAction::triggered, this, &MainWindow::clearRecentFiles);
  menuRecentFonts->addAction(clearRecentAction);
  updateRecentFileActions();
}

void MainWindow::updateRecentFileActions() {
  const QStringList files = QSettings().value(recentFilesKey(), QStringList()).toStringList();
  const int shown = std::min<int>(files.size(), kRecentFiles);
  for (int i = 0; i < recentFileActions.size(); ++i) {
    QAction* action = recentFileActions[i];
    if (i < shown) {
      // A "&" in a file name is text, not the mark of a mnemonic.
      QString name = fileNameOf(files[i]);
      name.replace(QLatin1Char('&'), QStringLiteral("&&"));
      action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
      action->setData(files[i]);
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  menuRecentFonts->setEnabled(shown > 0);
}

void MainWindow::addRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString canonical = canonicalPath(path);
  // Gone since it was read: nothing to offer again.
  if (canonical.isEmpty()) return;
  QSettings settings;
  QStringList files = settings.value(recentFilesKey(), QStringList()).toStringList();
  // Exact comparison: "Font.otf" and "font.otf" are two files here.
  files.removeAll(canonical);
  files.prepend(canonical);
  while (files.size() > kRecentFiles) files.removeLast();
  settings.setValue(recentFilesKey(), files);
  updateRecentFileActions();
}

void MainWindow::openRecentFile() {
  const auto* action = qobject_cast<const QAction*>(sender());
  if (!action) return;
  const QString path = action->data().toString();
  // A file that is gone is not read: no message, no undo step.
  if (!path.isEmpty()) addSourceFile(path, nullptr);
}

void MainWindow::clearRecentFiles() {
  QSettings().setValue(recentFilesKey(), QStringList());
  menuRecentFonts->setEnabled(false);
  for (QAction* action : recentFileActions) action->setVisible(false);
}
