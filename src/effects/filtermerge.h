#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

#include "model/package.h"
#include "ui_filtermerge.h"

class CTargetItem;
class KuSearchAbstract;
class KuSearches;
class SearchResult;
class kuSymbolList;

// The "Merge Fonts" dialog: one row per font, dragged into the order that
// decides which font gives a glyph (the lowest row first) and whose style
// the result takes (the last row). The preview shows every glyph of the
// merged font in its source row's hue; the filter field narrows it with the
// glyph searches of the glyph map.
//
// A build lets the event loop run between fonts, so the stop button and
// the list stay alive. A drop that arrives meanwhile never starts a second
// build inside the first: it stops the running one, and one build of the
// newest order follows. OK waits for the build to end.
class FilterMerge : public QDialog, public Ui::FilterMerge {
  Q_OBJECT

 public:
  enum Role {
    FontRole = Qt::UserRole,  // index of the row's font in items()
    HueRole,                  // the row's hue (double), read rounded
    GlyphCountRole,           // glyphs of the row's font; absent when unreadable
  };

  FilterMerge(const QList<CTargetItem*>& targets, QWidget* parent = nullptr);
  ~FilterMerge() override;

  QList<CTargetItem*> items() const { return targets_; }

  // The newest build; the caller takes it after exec.
  std::optional<ku::Package> result;
  bool stop = false;

  // A build is running (its event passes are on the stack).
  bool building() const { return building_; }
  // Builds finished since construction (for tests and the developer tool).
  int buildCount() const { return buildCount_; }
  // The message shown under the list; empty when none.
  QString message() const;
  // The searches the filter text offers, and the chosen one (null: none).
  const QList<KuSearchAbstract*>& matches() const { return matches_; }
  const KuSearchAbstract* filter() const { return filter_; }
  SearchResult* searchPopup() const { return searchPopup_; }
  // A row's hue value as the delegate and the build read it: rounded, in
  // 0-359.
  static int rowHue(const QVariant& value);

  // The preview's symbols: the package's glyphs that the filter fits (all
  // without one), each with its mark as hue; with `fixedList` a search that
  // names its own characters gives them instead. Returns the count.
  static int fillSymbols(ku::Package* package, KuSearchAbstract* filter, kuSymbolList& out, bool fixedList);

 public slots:
  void newSearchLocation(QRect r);
  void clearSearch();
  void searchSelected(int i);
  void searchEdited(QString text);
  void previewSizeSelected(QAction* a);
  void listSelectionChanged();
  void rebuildResult();
  void accept() override;
  void reject() override;
  void stopButtonClicked();

 signals:
  // A build ended (finished, stopped or refused).
  void built();

 private:
  void setFilter(const KuSearchAbstract* search);
  void updatePreview();
  void buildOnce();
  void showMessage(const QString& text);
  void hidePopup();

  QList<CTargetItem*> targets_;
  SearchResult* searchPopup_ = nullptr;
  KuSearches* searches_ = nullptr;
  QList<KuSearchAbstract*> matches_;
  KuSearchAbstract* filter_ = nullptr;
  bool building_ = false;
  // A drop came in during a build: the build stops and starts again.
  bool rebuildPending_ = false;
  // OK came during a build: accept once it has ended.
  bool acceptPending_ = false;
  int buildCount_ = 0;
};
