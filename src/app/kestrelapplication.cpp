#include "app/kestrelapplication.h"

#include <QDebug>
#include <QFileOpenEvent>

#include <clocale>

#include "app/mainwindow.h"
#include "app/widgets/resources.h"

KestrelApplication::KestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt has just set every locale category from the environment; the engine
  // reads and prints numbers with the C library and expects a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  setOrganizationName(QStringLiteral("Marwick"));
  setOrganizationDomain(QStringLiteral("marwick.example"));
  setApplicationName(QStringLiteral("Kestrel4"));
  setApplicationVersion(QStringLiteral("4.0.1"));
  initAppResources();

  window_ = new MainWindow(nullptr);
  if (window_->noteDeclined) return;
  QStringList paths = arguments();
  if (paths.size() > 1) {
    paths.removeFirst();
    window_->addSourcePaths(paths);
  }
}

KestrelApplication::~KestrelApplication() = default;

bool KestrelApplication::event(QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    qDebug() << "Opening event: " << path;
    if (window_) window_->addSourceFile(path, nullptr);
    return true;
  }
  return QApplication::event(event);
}
