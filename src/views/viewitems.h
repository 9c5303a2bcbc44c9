#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "appmodel/ctargetitem.h"

class CModel;
class CIconView;
class CTargetItemPanel;
class CStylingGroupPanel;
class CFontFamilyPanel;
class QAction;
class QActionGroup;
class QMenu;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QPainter;

// Shared by every panel: 0 icon mode, 1 list mode; 0 typographic, 1
// alphabetical sorting. Every change is followed by a rebuild of the view.
extern int listViewMode;
extern int listSortOrder;

// A length of n pixels at the UI zoom factor, truncated; terms are zoomed one
// by one so that layouts computed in different places agree to the pixel.
int zoomed(double n);

// One node of the panel tree: its type code, its view, its selected flag and
// its rectangle in content coordinates (widget position plus scroll values).
class CViewItem : public QObject {
  Q_OBJECT
 public:
  enum Type { Root = 0, Family = 1, FamilyName = 2, StylingGroup = 3, Target = 4, DropZone = 5 };

  const int type;
  CIconView* view;
  bool selected = false;
  QRect rect;

  CViewItem(int type, CIconView* view, QObject* parent = nullptr);

  virtual bool canHandlePress(const QPoint& pos);
  virtual bool canHandleClick();
  virtual bool handlesClick(const QPoint& pos);
  virtual void setSelected(bool on);
  virtual void setRect(const QRect& r);
  virtual void storeSelection();
  virtual void selectAll();
  virtual QString toolTip(const QPoint& pos);
  virtual CViewItem* firstChild();
  virtual CViewItem* lastChild();
  virtual CViewItem* firstTarget();
  virtual CViewItem* itemAt(const QPoint& pos);
  virtual void paint(QPainter* painter);
  virtual int heightForWidth(int width);
  virtual void mousePressEvent(QMouseEvent* event);
  virtual void mouseMoveEvent(QMouseEvent* event);
  virtual void mouseReleaseEvent(QMouseEvent* event);
  virtual void mouseDoubleClickEvent(QMouseEvent* event);
  virtual bool isSelectable();
  virtual bool isDraggable();
  virtual void dragEnterEvent(QDragEnterEvent* event);
  virtual void dragMoveEvent(QDragMoveEvent* event);
  virtual void dragLeaveEvent(QDragLeaveEvent* event);
  virtual void dropEvent(QDropEvent* event);
  virtual void scrolledHorizontally(int x);
  virtual void scrolledVertically(int y);
};

// The view's selection: an item is in the list exactly when its selected flag
// is set.
class CViewItemSelection {
 public:
  QList<CViewItem*> items;
  QWidget* view;

  explicit CViewItemSelection(QWidget* view) : view(view) {}

  CViewItemSelection& set(CViewItem* item);
  CViewItemSelection& add(CViewItem* item);
  CViewItemSelection& remove(CViewItem* item);
  CViewItem* at(int index) const;
  CViewItem* firstSelectedTile() const;
  CViewItem* lastSelectedTile() const;
  QList<CTargetItemPanel*> selectedTiles() const;
  QList<CStylingGroupPanel*> selectedGroups() const;

 private:
  void repaint();
};

// One target shown in a slot of a group box (icon mode) or as a row (list
// mode). Never owns its target.
class CTargetItemPanel : public CViewItem, public CTargetTile {
  Q_OBJECT
 public:
  CStylingGroupPanel* group;
  int slot;
  CTargetItem* target;
  bool dragHover = false;
  int editedField = 0;
  bool weightHover = false;
  // List mode: what the last paint drew, for the hit tests.
  bool iconsShown = false;
  bool buttonsShown = true;
  bool twoColumns = true;

  CTargetItemPanel(CStylingGroupPanel* group, int slot, CTargetItem* target);
  ~CTargetItemPanel() override;

  // The one parameters menu of the process: slope, weight and width entries
  // with their icons, shared by every tile and the main window.
  static QMenu* parametersMenu;
  static QActionGroup* slopeGroup;
  static QActionGroup* weightGroup;
  static QActionGroup* widthGroup;
  static void createParametersMenu();
  // Checks the entries that match the values; a group without a match keeps
  // its check.
  static void checkParameters(const QString& slope, double weight, double width);
  // The weight entry nearest to the weight (never null).
  static QAction* weightAction(double weight);
  // The entry of the width class's integer part, or null.
  static QAction* widthAction(double width);
  // The entry whose label is the slope name, ignoring case, or null.
  static QAction* slopeAction(const QString& slope);
  // The values of the checked entries; a group without a checked entry
  // leaves its value as it is.
  static void readParameters(double& weight, double& width, QString& slope);
  // Gives the tile's target the values as one change of the list; true when
  // something changed (the view has then been rebuilt and the tile is gone).
  static bool applyParameters(CTargetItemPanel* tile, const QString& slope, double weight, double width);

  void setTarget(CTargetItem* target);
  // Forgets the target without touching it: the view calls this before it
  // frees superseded panels, whose targets may already be gone.
  void release() { target = nullptr; }
  bool isTileSelected() const override { return selected; }

  bool canHandlePress(const QPoint& pos) override;
  bool handlesClick(const QPoint& pos) override;
  void setSelected(bool on) override;
  QString toolTip(const QPoint& pos) override;
  CViewItem* firstChild() override { return this; }
  CViewItem* lastChild() override { return this; }
  CViewItem* firstTarget() override { return this; }
  CViewItem* itemAt(const QPoint& pos) override;
  void paint(QPainter* painter) override;
  int heightForWidth(int width) override;
  bool isSelectable() override { return target != nullptr; }
  bool isDraggable() override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  // Icon-mode geometry.
  QRect sampleRect() const;
  QRect labelRect() const;
  QRect weightRect() const;
  QRect styleNameRect() const;
  // List-mode geometry (for the state of the last paint).
  int textStart() const;
  int textEnd() const;
  QRect buttonRect(int i) const;
  QRect iconRect(int i) const;
  QRect styleNameColumn() const;
  QRect groupNameColumn() const;
  QRect groupNameRect() const;
  int split() const;

  // The picture of `count` dragged tiles, this one the first: its sample on
  // white, over a grey square standing for the others when there are
  // several; empty in list mode.
  QPixmap dragPixmap(int count);

  // Opens the inline editor on the list row's group-name column.
  void editGroupName() { openEditor(2); }

 public slots:
  void showParametersMenu();
  void onEditingFinished();

 private:
  // Takes one loose dragged tile, nothing else, on an empty slot.
  bool acceptsLink() const;
  void openEditor(int field);
  // The menu of one parameter group from a list row's icon; true when the
  // choice changed the target (the tile is gone then).
  bool runIconMenu(int icon);
  void paintIcon(QPainter* painter);
  void paintEmptySlot(QPainter* painter);
  void paintList(QPainter* painter);
};

class CStylingGroupPanel : public CViewItem {
  Q_OBJECT
 public:
  CFontFamilyPanel* family;
  QList<CTargetItemPanel*> tiles;
  QString name;
  bool editing = false;

  CStylingGroupPanel(CFontFamilyPanel* family, const QString& name);
  ~CStylingGroupPanel() override;

  void setSelected(bool on) override;
  void setRect(const QRect& r) override;
  void selectAll() override;
  QString toolTip(const QPoint&) override { return name; }
  CViewItem* firstChild() override;
  CViewItem* lastChild() override;
  CViewItem* firstTarget() override { return firstChild(); }
  CViewItem* itemAt(const QPoint& pos) override;
  void paint(QPainter* painter) override;
  int heightForWidth(int width) override;
  bool isSelectable() override;
  bool isDraggable() override { return true; }
  void scrolledHorizontally(int x) override;
  void scrolledVertically(int y) override;
  virtual void restoreSelection();

  void mouseDoubleClickEvent(QMouseEvent* event) override;

  bool holds(const CTargetItem* target) const;
  static int boxWidth();
  static int boxHeight();
  // The band with the group's name across the top of the box, and the
  // name's own width in it.
  QRect nameBand() const;
  QRect nameRect() const;

 public slots:
  void activateNameEditor();
  void onEditingFinished();
};

class CFamilyNamePanel : public CViewItem {
  Q_OBJECT
 public:
  CFontFamilyPanel* family;
  int fontCount;
  bool editing = false;

  CFamilyNamePanel(CFontFamilyPanel* family, int fontCount);

  static QString countText(int count);
  bool canHandleClick() override { return true; }
  bool handlesClick(const QPoint& pos) override;
  void paint(QPainter* painter) override;
  int heightForWidth(int) override { return zoomed(32); }
  CViewItem* firstChild() override;
  CViewItem* lastChild() override;
  CViewItem* firstTarget() override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QRect nameRect() const;
  QRect countRect() const;
  QRect toggleRect() const;

 public slots:
  void activateNameEditor();
  void onEditingFinished();
};

class CFontFamilyDropTarget : public CViewItem {
  Q_OBJECT
 public:
  bool highlighted = false;
  CFontFamilyPanel* family;
  int index = 0;
  QRect marker;

  explicit CFontFamilyDropTarget(CFontFamilyPanel* family);
  void paint(QPainter* painter) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class CFontFamilyPanel : public CViewItem {
  Q_OBJECT
 public:
  QString familyName;
  CFamilyNamePanel* nameRow = nullptr;
  QList<CStylingGroupPanel*> groups;
  QList<CFontFamilyDropTarget*> dropZones;
  bool collapsed = false;

  CFontFamilyPanel(CViewItem* root, const QString& familyName);
  ~CFontFamilyPanel() override;

  void setRect(const QRect& r) override;
  void selectAll() override;
  QString toolTip(const QPoint&) override { return familyName; }
  CViewItem* firstChild() override;
  CViewItem* lastChild() override;
  CViewItem* firstTarget() override;
  CViewItem* itemAt(const QPoint& pos) override;
  void paint(QPainter* painter) override;
  int heightForWidth(int width) override;
  void scrolledHorizontally(int x) override;
  void scrolledVertically(int y) override;
  virtual void restoreSelection();
  void setCollapsed(bool c);
  // The first styling group that shows the target or carries its group
  // name; null for none.
  CStylingGroupPanel* groupHolding(const CTargetItem* target) const;
  // The model's targets of this family, placeholders included; exact
  // names, so that a family without a name does not take in every target.
  QList<CTargetItem*> targets() const;

 public slots:
  void activateNameEditor();
  void activateGroupEditor(CTargetItem* item);

 public:

  // Icon-mode measures.
  static int gap() { return zoomed(20); }
  static int pitch();
  int columns(int width) const;
};

class CIconViewPanel : public CViewItem {
  Q_OBJECT
 public:
  QList<CFontFamilyPanel*> families;
  QImage emptyImage;
  QString emptyText;

  explicit CIconViewPanel(CIconView* view);

  void setRect(const QRect& r) override;
  void selectAll() override;
  CViewItem* firstChild() override { return families.isEmpty() ? nullptr : families.first(); }
  CViewItem* lastChild() override { return families.isEmpty() ? nullptr : families.last(); }
  CViewItem* itemAt(const QPoint& pos) override;
  void paint(QPainter* painter) override;
  int heightForWidth(int width) override;
  void scrolledHorizontally(int x) override;
  void scrolledVertically(int y) override;

  CFontFamilyPanel* addFamilyPanel(const QString& name);
  void clearFamilyPanels() { families.clear(); }
  CFontFamilyPanel* findFamilyPanel(const QString& name) const;
  void restoreSelection();
  void saveToSVG(const QString& fileName);

 private:
  void paintEmpty(QPainter* painter);
};
