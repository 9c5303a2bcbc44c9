#pragma once

#include "app/mainwindow.h"
#include "model/heap.h"

// Marks a batch (reading sources, converting, installed fonts) as running for
// its lifetime: the flag every entry point tests before it starts one, and
// the window's input held off everywhere but on the progress overlay.
// `release` ends the batch early: every batch releases its guard before a
// dialog of its own (the log) opens, so that the dialog is the user's.
class MainWindow::BatchGuard {
 public:
  explicit BatchGuard(MainWindow* window) : window_(window) {
    window_->batchRunning_ = true;
    window_->holdInput(true);
  }
  ~BatchGuard() { release(); }
  // Without `returnMemory` the batch has handed that to a thread of its own.
  void release(bool returnMemory = true) {
    if (!window_) return;
    window_->holdInput(false);
    window_->batchRunning_ = false;
    window_ = nullptr;
    // A batch frees what it read or wrote (and the fonts the package cache
    // let go); the heap keeps freed pages for reuse, which would leave an
    // idle window holding the batch's peak.
    if (returnMemory) ku::returnFreedMemory();
  }
  BatchGuard(const BatchGuard&) = delete;
  BatchGuard& operator=(const BatchGuard&) = delete;

 private:
  MainWindow* window_;
};
