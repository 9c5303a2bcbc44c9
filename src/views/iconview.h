#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "views/viewitems.h"

class CDragThumbnail;
class CModel;
class CTargetItem;
class CIconViewWidget;
class QMimeData;
class QLineEdit;
class QRegularExpressionValidator;
class QScrollBar;

// The custom-painted widget that lays the panel tree out, paints it and
// routes events to it in content coordinates (widget position plus the
// scroll values). Its owner's two scroll bars hold the scroll position.
class CIconView : public QWidget {
  Q_OBJECT
 public:
  CIconViewWidget* owner;
  CIconViewPanel* root;
  CViewItemSelection selection;
  // Widget coordinates of the last left press that went to selection
  // handling; during an internal drag, the last mouse position.
  QPoint pressPos;
  // The item under the last left press; null after the release.
  CViewItem* pressedItem = nullptr;
  CModel* model = nullptr;
  // A left press went to selection handling; a list-mode drag that selects a
  // range clears it.
  bool pressSelects = false;
  // The internal drag: it runs exactly while the thumbnail exists. The drag
  // target is the item that received the last enter event; the accepted
  // flag tells whether it took the last enter or move (no stop badge), and
  // carries over to the next drag's first picture.
  CDragThumbnail* thumbnail = nullptr;
  CViewItem* dragTarget = nullptr;
  bool dropAccepted = false;
  int autoScrollTimer = 0;
  // Mirrors of the owner's scroll bar values.
  int hScroll = 0;
  int vScroll = 0;

  // The remembered state of one family panel across a rebuild.
  struct FamilySnapshot {
    bool collapsed;
    QString familyName;
    int targetCount;
  };
  QList<FamilySnapshot> snapshots;
  // The one inline editor the panels rename with; hidden when not in use.
  QLineEdit* editor;
  QRegularExpressionValidator* nameValidator;

  explicit CIconView(CIconViewWidget* owner);
  ~CIconView() override;

  CViewItem* itemAtViewPos(const QPoint& p);
  // The index of the item's target (a tile's own, else that of its first
  // tile) in the model's display order; -1 when there is none.
  int displayIndex(CViewItem* item) const;
  void clearSelection();
  void ensureItemVisible(CViewItem* item);
  static void drawElidedText(QPainter* painter, const QRect& r, int flags, const QString& text);
  QSize sizeHint() const override;
  // Shows the inline editor over `rect` (widget coordinates) with the text
  // selected; its editingFinished() and returnPressed() reach `slot` of the
  // receiver through queued connections, so the receiver acts after the
  // current event, and a second call finds no sender.
  void openEditor(const QRect& rect, const QFont& font, Qt::Alignment alignment, const QColor& colour,
                  const QString& text, QObject* receiver, const char* slot);
  // For a receiver's slot: the editor when it is the sender of the call
  // (else null), disconnected from every receiver and hidden.
  QLineEdit* takeEditor(QObject* sender);
  // Hides a visible editor without applying its text; its panel stops
  // editing.
  void cancelEditor();
  // Repaints a rectangle given in content coordinates.
  void updateContent(const QRect& r);
  QPoint scrollOffset() const { return QPoint(hScroll, vScroll); }
  // Paints what the view shows now: the visible part of the tree and, while
  // the view has the focus, its frame.
  void paintContent(QPainter* painter);
  // The same as a picture of the view's size. Unlike QWidget::grab it lays
  // out no hidden parent, so the view keeps the size it was given.
  QImage picture();

  // The internal drag: the view grabs the mouse, floats a picture of the
  // selection and hands the items under the mouse drag events without data
  // (each panel finds what is dragged in the selection). `mousePos` is the
  // move that started it, in view coordinates.
  void startInternalDrag(const QPoint& mousePos);
  void dragMove(QMouseEvent* event, CViewItem* item);
  // Ends the drag; with the release event the drag target gets the drop.
  void endInternalDrag(QMouseEvent* release = nullptr);
  // An item is about to be freed while the tree stays (a family's drop
  // zones at each relayout): the pressed item and the drag target stop
  // pointing at it. A drag that loses its target finds the item under the
  // mouse again after the layout.
  void forgetItem(CViewItem* item);
  // The thumbnail's picture: the first dragged tile's image framed, the
  // counts of tiles and their boxes below it when there are several, and
  // the stop badge when the drop would be refused.
  QPixmap makeDragPixmap(bool accepted);
  // The picture's three lines under the image ("3 targets", "in",
  // "2 group(s)"); none when a single tile is dragged.
  QStringList dragCaption() const;
  // What a drag out of the view offers other applications: a sample text.
  static QMimeData* newDragOutData();

  void selectNext(bool extend);
  void selectPrevious(bool extend);
  void selectNextFamily();
  void selectPreviousFamily();
  void selectLast();
  void selectFirst();

 public slots:
  void setScrollPos(const QPoint& p);
  void updateLayout();
  void emitModelChanging(int code);
  void emitModelChanged();
  void emitSelectionChanged();
  void emitContextMenu(const QPoint& globalPos);
  void emitDoubleClick(CViewItem* item);
  // Builds the panel tree again from the model's filtered families.
  void updateModel();
  void onHScroll(int v);
  void onVScroll(int v);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // The platform drag that takes over when the mouse leaves the view.
  void startPlatformDrag();
  // The selected tiles in selection order, and how many boxes hold them.
  QList<CTargetItemPanel*> draggedTiles(int* groups) const;
  QPoint contentPos(const QPoint& viewPos) const { return viewPos + QPoint(hScroll, vScroll); }
  // Adds the tiles of the targets from display index a to b, both included.
  bool addRange(int a, int b);
  // Moves the selection to the tile (or adds it) after making it visible.
  void moveTo(CViewItem* tile, bool extend);
  bool canMove() const;
  CViewItem* tileAt(int displayIndex) const;
  // Stops whatever the editor was connected to.
  void disconnectEditor();
  // The panel the open editor reports to; cleared when the panel goes.
  QPointer<QObject> editorReceiver;
  // The drag target was freed by a relayout: the layout looks for the new
  // one under the mouse.
  bool dragTargetLost = false;
  // Frees superseded panels without letting them touch any target.
  void freePanels(const QList<CFontFamilyPanel*>& panels);
};

// The conversion list as the main window sees it: the view and its two
// scroll bars, the slots that rebuild the view and keep the selection, and
// the signals that report edits, selection, focus and requests.
class CIconViewWidget : public QWidget {
  Q_OBJECT
 public:
  QScrollBar* hBar;
  QScrollBar* vBar;
  CIconView* view;

  explicit CIconViewWidget(QWidget* parent = nullptr);

  void setModel(CModel* model);
  CViewItem* firstSelectedItem();
  void ensureVisible(CTargetItem* target);
  CViewItem* findFamilyPanel(const QString& name);

 public slots:
  void updateModel();
  void restoreSelection();
  void storeSelection();
  void selectItem(CViewItem* item, bool notify = true);
  void storeSnapshot();
  void setMessage(const QString& text);
  void selectAll();
  void deselect();
  void loadSelectionFromItems();
  void editTFN(const QString& tfn);
  void editSGN(const QString& tfn, CTargetItem* item);
  void saveToSVG(const QString& fileName);
  void setScrollPos(const QPoint& p);

 signals:
  void modelChanging(int code);
  void modelChanged();
  void selectionChanged();
  void gotFocus(bool on);
  void contextMenuRequested(const QPoint& globalPos);
  void itemDoubleClick(CViewItem* item);
  void deleteClicked();
};
