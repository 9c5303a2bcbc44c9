#pragma once

#include <QApplication>

class MainWindow;

// The application object: the identity the settings store keeps its keys
// under, the main window built and shown (with the first-run note) before
// the command-line paths are read as one batch, and the operating system's
// "open this file" events.
class KestrelApplication : public QApplication {
  Q_OBJECT

 public:
  KestrelApplication(int& argc, char** argv);
  ~KestrelApplication() override;

  // The window lives until the process ends; it is not deleted here.
  MainWindow* window() const { return window_; }

 protected:
  bool event(QEvent* event) override;

 private:
  MainWindow* window_ = nullptr;
};
