#pragma once

// One effect batch of the main window, from the action to the undo step.
//
// An effect slot reads like this:
//
//   EffectRun run(this, tr("Blur"));
//   if (!run.started()) return;                 // another batch runs
//   auto sources = run.sources(selection);       // unreadable ones named
//   if (sources.empty()) return;                 // no dialog without input
//   ...dialog...; if (!accepted) return;
//   run.begin();
//   for (std::size_t i = 0; i < sources.size() && !run.stopped(); ++i)
//     run.add(effects::applyBlurEffect(sources[i], ..., run.progress(i, sources.size())));
//   run.commit(29);
//
// While it lives the window is busy: reading batches, drops and other
// effects are refused. Once work has begun, input goes only to the progress
// overlay, which appears when the work has run half a second and whose stop
// button ends the engine's loops (the font being built keeps the glyphs done
// and still counts). The results become selected targets in one undo step;
// a run that made nothing pushes none. At the end, what could not be made
// (an unreadable font, a refusal) is shown in the error box; what the made
// fonts note (glyphs kept as they were, a stop after some of the glyphs)
// goes to the notes under each new font's name, reached from the banner.

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstddef>
#include <vector>

#include "app/mainwindow.h"
#include "appmodel/batchlog.h"
#include "effectcore/effect.h"

class MainWindow::EffectRun {
 public:
  // The overlay waits this long for work that may end sooner.
  static constexpr qint64 kOverlayDelayMs = 500;
  // Whether the overlay is due after `elapsedMs` of work.
  static bool overlayDue(qint64 elapsedMs) { return elapsedMs >= kOverlayDelayMs; }

  // `title` heads the overlay's message and the log dialog.
  EffectRun(MainWindow* window, const QString& title);
  ~EffectRun();
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;

  // False while another batch runs: the effect must not start.
  bool started() const { return started_; }

  // The fonts of the targets that can be read, each with its target's names,
  // in order; a target whose font cannot be read or used is named in the log
  // and left out. `kept` (optional) receives the targets of the sources.
  std::vector<effects::Source> sources(const QList<CTargetItem*>& targets, QList<CTargetItem*>* kept = nullptr);
  // A line for the log, about the item (font) dealt with next.
  void log(const QString& line);

  // Work begins (the dialog, if any, was accepted): from now on input goes
  // only to the overlay, and its half-second clock runs.
  void begin();
  // The engine's progress callback for item `item` of `count` (one source
  // font each): overall percent on the bar, the font's label in the message;
  // lets the event loop run and returns the stop flag.
  effects::ProgressCallback progress(std::size_t item, std::size_t count, const QString& label = QString());
  // One event pass with the overall percent; true when stop was pressed.
  bool step(std::size_t item, std::size_t count, int percent, const QString& label = QString());
  bool stopped() const;
  // Whether the overlay was shown during this run.
  bool overlayShown() const { return overlayShown_; }

  // A result joins the list, and the lines logged while it was made are
  // its notes; a stopped result says after how many of its glyphs. A
  // refusal is an error under the label.
  void add(effects::Result result, const QString& label = QString());
  void add(const ku::Package& package);
  std::size_t resultCount() const { return results_.size(); }

  // One undo step with the change code: the selection is cleared and the
  // results become selected targets. Nothing (no step) without results.
  // Returns whether a step was pushed.
  bool commit(int code);
  // The same, but the targets in `replaced` leave the list in that step
  // (Auto Kerning puts its fonts in their place).
  bool commitReplacing(int code, const QList<CTargetItem*>& replaced);

 private:
  void showOverlayWhenDue();
  void endWork();

  MainWindow* window_;
  QString title_;
  bool started_ = false;
  bool working_ = false;
  // Work began once during this run (its dialog, if any, was accepted).
  bool begun_ = false;
  bool overlayShown_ = false;
  QElapsedTimer clock_;
  std::vector<ku::Package> results_;
  // The name each result's notes stand under.
  std::vector<QString> resultHeadings_;
  // Fonts the last commit added.
  std::size_t committed_ = 0;
  // The glyphs of the font the stop came in, and its glyphs done.
  std::size_t stoppedAt_ = 0;
  std::size_t stoppedOf_ = 0;
  bool stoppedOne_ = false;
  BatchLog log_;
};
