#include "app/kestrelapplication.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QTimer>

#include <clocale>

#include "app/mainwindow.h"
#include "app/model/appsettings.h"
#include "app/singleinstance.h"
#include "app/widgets/resources.h"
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
  if (!paths.isEmpty()) window_->addSourcePaths(paths);
  // What a second start sent meanwhile.
  QTimer::singleShot(0, this, &KestrelApplication::openPending);
}

KestrelApplication::~KestrelApplication() = default;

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
  qDebug() << "Opening event: " << path;
  if (window_) window_->addSourceFile(path, nullptr);
}

void KestrelApplication::openRequested(const QStringList& paths) {
  pending_.append(paths);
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
  while (!pending_.isEmpty() && !window_->batchRunning()) openFile(pending_.takeFirst());
  if (!pending_.isEmpty()) QTimer::singleShot(kRetryMs, this, &KestrelApplication::openPending);
}
