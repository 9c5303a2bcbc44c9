#pragma once

#include <QCoreApplication>

#include "app/mainwindow.h"

// Marks a batch (reading sources, converting) as running for its lifetime; the flag is what every entry
// point tests before it starts one.
class MainWindow::BatchGuard {
 public:
  explicit BatchGuard(MainWindow* window) : window_(window) {
    window_->batchRunning_ = true;
    QCoreApplication::instance()->installEventFilter(window_);
  }
  ~BatchGuard() { release(); }
  // Ends the batch before the guard goes.
  void release() {
    if (!window_) return;
    QCoreApplication::instance()->removeEventFilter(window_);
    window_->batchRunning_ = false;
    window_ = nullptr;
  }
  BatchGuard(const BatchGuard&) = delete;
  BatchGuard& operator=(const BatchGuard&) = delete;

 private:
  MainWindow* window_;
};
