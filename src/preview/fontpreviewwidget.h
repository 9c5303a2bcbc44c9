#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "model/package.h"
#include "preview/fontpreviewparagraph.h"

class QAction;
class QKeyEvent;
class QPrinter;
class QScrollBar;

// Editable sample text set in one or several fonts: the preview panel, the
// glyph map (glyph-map mode) and the effect dialogs' previews. Scrolls
// through an external scroll bar, shows tool tips in glyph-map mode, and
// exports its text as paginated PDF or as SVG.
class FontPreviewWidget : public QWidget {
  Q_OBJECT
public:
  // Font sizes outside this range (pixels) are brought into it: a size of 0
  // would give lines of no height.
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 512;

  explicit FontPreviewWidget(QWidget* parent = nullptr);
  ~FontPreviewWidget() override;

  // The fonts shown; the first with a non-zero id is the current one. Each
  // font shows the same text on its own lines.
  void setPackages(const QList<ku::Package>& packages);
  void setPackage(const ku::Package& package, bool reformat);
  const QList<ku::Package>& packages() const { return packages_; }
  void setIgnoreFontTables(bool ignore, bool reformat);
  void setScrollBar(QScrollBar* bar);
  QScrollBar* scrollBar() const { return scrollBar_; }
  int verticalOffset() const { return verticalOffset_; }
  // The paragraph's text without its end sentinel.
  QString text(bool escapes) const;
  // The user's own text (one copy, whatever the number of fonts).
  const QString& storedText() const { return text_; }
  QList<uint> glyphIds() const;
  int fontSize() const;
  FontPreviewParagraph& paragraph() { return paragraph_; }
  bool noGradient() const { return printing_; }
  bool drawFocus() const { return drawFocus_; }
  QColor textColor() const { return textColor_; }

  QString fullName;
  QString postScriptName;

public slots:
  void savePDF(const QString& fileName, bool svg, bool keepFrame = false);
  void exportPdf(const QString& fileName, bool keepFrame = false);
  void exportPdfTriggered();
  void stopPrint();
  void setFontSize(int size);
  void setText(const QString& text, bool process = true);
  void setTextColor(const QColor& color);
  void setList(const kuSymbolList& list);
  kuSymbolList getList();
  void setFormatMode(int mode);
  void setEditable(bool editable);
  void setPanicMessage(const QString& message);
  // While the fonts to show are being read the widget says so in place of
  // the text, and keys typed meanwhile wait: a text laid out in no font
  // has no place after the first character, so each would go in before the
  // last. Once reading ends they reach the text in the order typed, or are
  // dropped when no font came.
  void setReading(bool reading);
  bool reading() const { return reading_; }
  void setDrawFocus(bool draw);
  void setScrollTo(int dy);
  void scrollTo(int offset);
  void resized(QSize size);
  void on_textChanged(QString text);

signals:
  void gotFocus(bool focus);
  // Spelled as the main window connects it.
  void exportPfdRequested();
  void pdfExportBegin(int pages);
  void pdfExportEnd();
  void pdfExportPage(int page);

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  // The save dialog of the PDF export; an empty result means cancelled.
  virtual QString askSaveFileName(const QString& proposedPath);

  // The menu the context menu shows, its actions enabled; for tests.
public:
  QList<QAction*> contextMenuActions();
  QString toolTipAt(const QPoint& point);

private:
  void updateScrollBar();
  // Whether every page was printed and the file closed.
  bool printPages(QPrinter& printer, bool keepFrame);
  void applyTextColour();

  FontPreviewParagraph paragraph_;
  QBasicTimer blinkTimer_;
  QStringList features_;
  QString panicMessage_;
  bool reading_ = false;
  std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
  QString text_;
  QList<ku::Package> packages_;
  QScrollBar* scrollBar_ = nullptr;
  QSize paragraphSize_{-1, -1};
  int verticalOffset_ = 0;
  int horizontalOffset_ = 0;
  bool editable_ = true;
  bool printing_ = false;
  bool stopRequested_ = false;
  bool drawFocus_ = true;
  QColor background_ = Qt::transparent;
  QColor textColor_ = Qt::black;
  QAction* exportAction_ = nullptr;
  QAction* cutAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* pasteAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* selectAllAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
};
