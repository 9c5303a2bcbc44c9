#pragma once

#include <QApplication>
#include <QStringList>

class MainWindow;
class SingleInstance;

// The application object: the identity the settings store keeps its keys
// under, the main window built and shown (with the first-run note) before
// the command-line paths are read as one batch (once the event loop runs and
// the window has been painted), and the operating system's
// "open this file" events: on Linux the paths a second start of the
// program hands over (see SingleInstance), which end that second start.
class KestrelApplication : public QApplication {
  Q_OBJECT

 public:
  KestrelApplication(int& argc, char** argv);
  ~KestrelApplication() override;

  // The window, deleted with the application once the event loop has
  // ended. Null when the paths went to a program already running.
  MainWindow* window() const { return window_; }
  // A program of this user was running and took this start's paths: this
  // one ends at once.
  bool handedOver() const { return handedOver_; }
  // Where a second start hands its paths; null when handed over.
  SingleInstance* instance() const { return instance_; }

  // A file opened from outside while the program runs: read alone, as one
  // step of its own.
  void openFile(const QString& path);

  // Gives the shared updater its feed ("updateFeedURL" or the built-in
  // one) and, when "checkUpdates" (default true) allows, starts its silent
  // check, which answers within the event loop. Called once the window is
  // shown; with the setting off no request is made at all.
  void startUpdateCheck();

 public slots:
  // Paths a second start sent (checked by then): the window comes to the
  // front and reads them as one batch, once no batch runs.
  void openRequested(const QStringList& paths);

 protected:
  bool event(QEvent* event) override;

 private:
  static constexpr int kRetryMs = 250;
  // How often, and how many times, the command-line read waits for the
  // window to be on screen before it reads anyway.
  static constexpr int kExposeWaitMs = 20;
  static constexpr int kExposeTries = 100;
  void openPending();
  // Reads the command-line paths as one batch once the window is on screen
  // and painted: a long read then shows the window with its overlay, not
  // an empty frame.
  void readCommandLine();

  QStringList commandLine_;
  int exposeTries_ = 0;

  MainWindow* window_ = nullptr;
  SingleInstance* instance_ = nullptr;
  bool handedOver_ = false;
  // What second starts asked for, one list of paths per start.
  QList<QStringList> pending_;
  bool raisePending_ = false;
};
