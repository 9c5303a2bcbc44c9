#include "app/kestrelapplication.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QTimer>
#include <QWindow>

#include <clocale>
#include <utility>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "appmodel/appsettings.h"
#include "appmodel/logcategory.h"
#include "appwidgets/resources.h"
#include "updater/fvupdater.h"

KestrelApplication::KestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt has just set every locale category from the environment; the engine
  // reads and prints numbers with the C library and expects a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  setOrganizationName(QStringLiteral("Marwick"));
  setOrganizationDomain(QStringLiteral("marwick.example"));
  setApplicationName(QStringLiteral("Kestrel4"));
  setApplicationVersion(QStringLiteral("4.0.1"));
  initAppResources();

  // A program of this user already runs: it reads the paths (or only comes
  // to the front) and this one ends before it builds anything.
  QStringList paths = arguments();
  if (!paths.isEmpty()) paths.removeFirst();
  const QString socketName = SingleInstance::defaultServerName();
  if (SingleInstance::handOver(socketName, SingleInstance::absoluteArguments(paths))) {
    handedOver_ = true;
    return;
  }
  instance_ = new SingleInstance(this);
  if (!instance_->listen(socketName))
    qWarning().noquote() << "Another program answers on" << socketName << "- files opened later start a program of their own";
  connect(instance_, &SingleInstance::openRequested, this, &KestrelApplication::openRequested);

  window_ = new MainWindow(nullptr);
  if (window_->noteDeclined) return;
  // Read once the event loop runs; what a second start sent meanwhile
  // waits for that batch.
  commandLine_ = paths;
  QTimer::singleShot(0, this, &KestrelApplication::readCommandLine);
}

void KestrelApplication::readCommandLine() {
  if (!window_ || window_->noteDeclined) return;
  if (!commandLine_.isEmpty()) {
    QWindow* handle = window_->windowHandle();
    if (window_->isVisible() && handle && !handle->isExposed() && ++exposeTries_ < kExposeTries) {
      QTimer::singleShot(kExposeWaitMs, this, &KestrelApplication::readCommandLine);
      return;
    }
    // Painted now, not at the next pass of the loop the batch will hold.
    window_->repaint();
    const QStringList paths = std::exchange(commandLine_, QStringList());
    window_->addSourcePaths(paths);
  }
  openPending();
}

KestrelApplication::~KestrelApplication() {
  // The event loop has ended, and with it any batch (closing the window
  // stops the one running); the window goes while the application's
  // objects are still there: it waits for its threads, then lets go of the
  // fonts and the widgets.
  delete window_;
  window_ = nullptr;
}

bool KestrelApplication::event(QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    openFile(static_cast<QFileOpenEvent*>(event)->file());
    return true;
  }
  return QApplication::event(event);
}

void KestrelApplication::startUpdateCheck() {
  FvUpdater* updater = FvUpdater::sharedUpdater();
  updater->setProductName(QStringLiteral("Kestrel"));
  updater->SetFeedURL(updateFeedSetting());
  if (checkUpdatesSetting()) updater->CheckForUpdatesSilent();
}

void KestrelApplication::openFile(const QString& path) {
  qCDebug(lcApp) << "Opening event: " << path;
  if (window_) window_->addSourceFile(path, nullptr);
}

void KestrelApplication::openRequested(const QStringList& paths) {
  // The files of one start (a file manager's Open of a selection) are one
  // batch: one banner, one undo step.
  if (!paths.isEmpty()) pending_.append(paths);
  raisePending_ = true;
  openPending();
}

void KestrelApplication::openPending() {
  if (!window_ || window_->noteDeclined) return;
  // A batch refuses new files; these wait for its end instead.
  if (window_->batchRunning()) {
    QTimer::singleShot(kRetryMs, this, &KestrelApplication::openPending);
    return;
  }
  if (raisePending_) {
    raisePending_ = false;
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  while (!pending_.isEmpty() && !window_->batchRunning()) window_->addSourcePaths(pending_.takeFirst());
  if (!pending_.isEmpty()) QTimer::singleShot(kRetryMs, this, &KestrelApplication::openPending);
}
