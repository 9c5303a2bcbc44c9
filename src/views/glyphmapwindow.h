#pragma once

#include <QDockWidget>
#include <QList>
#include <QRect>
#include <QString>

#include "model/package.h"
#include "ui_glyphmapwindow.h"
#include "views/searchresult.h"

class CTargetItem;
class KuSearchAbstract;
class KuSearches;
class QAction;
class kuParagraphBlock;
class kuSymbolList;

// The dock that shows every glyph of one font as a grid (a preview widget in
// glyph-map mode), narrowed by a glyph search chosen from the filter field's
// popup, with a size menu, a status line and PDF export.
class GlyphMapWindow : public QDockWidget, public Ui_GlyphMapWindow {
  Q_OBJECT

 public:
  // The map's sizes in points: a stored or chosen size outside them is
  // brought into them (a size of 0 would give cells of no height).
  static constexpr int kMinSize = 6;
  static constexpr int kMaxSize = 512;
  static constexpr int kDefaultSize = 36;

  explicit GlyphMapWindow(QWidget* parent = nullptr);
  ~GlyphMapWindow() override;

  // The font of the target, or none.
  void setTarget(CTargetItem* target);
  // The window keeps its own copy of the package: the caller's may go (the
  // source cache evicts packages) while the map still shows it.
  void setPackage(const ku::Package* package, const QString& fullName, const QString& postScriptName);
  const ku::Package* package() const { return hasPackage_ ? &package_ : nullptr; }

  bool mapHasFocus() const;
  kuParagraphBlock* mapParagraph();
  // The map's size in points as set from the menu or the settings.
  int mapSize() const { return size_; }
  // Shows the map at that size (brought into range) and the number on the
  // size selector, without storing it.
  void setMapSize(int size);
  // The proposed file name of the PDF export.
  QString pdfFileName() const;

  SearchResult& popup() { return popup_; }
  const QList<KuSearchAbstract*>& results() const { return results_; }
  KuSearchAbstract* activeSearch() const { return activeSearch_; }

 public slots:
  void exportPDF();
  void stopPressed();
  void on_printBegin(int count);
  void on_printEnd();
  void on_printPage(int pageIndex);
  void newSearchLocation(QRect r);
  void clearSearch();
  void searchSelected(int s);
  void searchEdited(QString search);
  void previewSizeSelected(QAction* a);
  // A template (cloned) or null for no filter; refreshes the map.
  void setActiveSearch(const KuSearchAbstract* search);
  void refresh();

 signals:
  void pdfExportBegin(int count);
  void pdfExportEnd();
  void pdfExportPage(int pageIndex);

 protected:
  // Disabled (a batch holds the window's input), the map lets its search
  // results go: they lie above every window and would cover the progress
  // overlay's stop button.
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void collectSymbols(kuSymbolList& out);
  void showPopup();

  ku::Package package_;
  bool hasPackage_ = false;
  SearchResult popup_;
  KuSearches* searches_ = nullptr;
  QList<KuSearchAbstract*> results_;
  KuSearchAbstract* activeSearch_ = nullptr;
  int size_ = kDefaultSize;
};
