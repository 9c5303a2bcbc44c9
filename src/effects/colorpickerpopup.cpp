/*
 * Shows colour cells and an optional dialog button in a popup grid and reports the chosen colour.
 * items_ holds the cells in display order, and rebuildGrid derives the layout and the widgetAt_
 * map from it, so it must run after each change of cells or columns; keyboard movement and the
 * focus on showing rely on that map. Mouse picks pass through updateSelected, key picks through
 * keyPressEvent and dialog picks through getColorFromDialog; each sets lastSelected_ and emits
 * selected. Hiding the popup emits hid, whatever caused it.
 */
#include "effects/colorpickerpopup.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// ---- ColorPickerItem ----------------------------------------------------

ColorPickerItem::ColorPickerItem(const QColor& color, const QString& text, QWidget* parent)
    : QFrame(parent), color_(color), text_(text) {
  setToolTip(text_);
  // The same fixed size as ColorPickerButton, so both kinds of cell tile the grid, which has no
  // spacing.
  setFixedWidth(16);
  setFixedHeight(14);
}

// Changes only this cell's mark and emits nothing; taking the mark off the other cells is up to
// the popup.
void ColorPickerItem::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void ColorPickerItem::setColor(const QColor& color, const QString& text) {
  color_ = color;
  text_ = text;
  setToolTip(text_);
  update();
}

// Also clears the cell's text and tooltip, since the old name would not fit the new colour.
void ColorPickerItem::setColor(const QColor& color) { setColor(color, QString()); }

void ColorPickerItem::mousePressEvent(QMouseEvent*) {
  setFocus();
  update();
}

void ColorPickerItem::mouseMoveEvent(QMouseEvent*) {
  setFocus();
  update();
}

void ColorPickerItem::mouseReleaseEvent(QMouseEvent*) {
  // The popup's slot clears every cell except the sender, so the sender has to mark itself.
  selected_ = true;
  emit selected();
}

void ColorPickerItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  // The corners are inclusive: a 16 by 14 cell is filled from 0 to 14 and 0 to 12.
  p.fillRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)), color_);
  // Filling with alpha 0 paints nothing, so a red cross stands for the colour. save and restore
  // keep the antialiasing away from the frames below.
  if (color_.alpha() == 0) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::red);
    p.drawLine(0, 0, w - 1, h - 1);
    p.drawLine(w - 1, 0, 0, h - 1);
    p.restore();
  }
  p.setPen(QColor(192, 192, 192));
  p.setBrush(Qt::NoBrush);
  // Starting at -1 clips the left and top lines away. Only the right line at x 14 and the bottom
  // line at y 12 remain, so neighbouring cells do not draw double lines.
  p.drawRect(-1, -1, w - 1, h - 1);
  // A white ring with a black one inside it stays visible on light and dark colours alike.
  if (selected_) {
    p.setPen(Qt::white);
    p.drawRect(0, 0, w - 3, h - 3);
    p.setPen(Qt::black);
    p.drawRect(1, 1, w - 5, h - 5);
  }
  // Drawn over the white ring's place: a focused cell has one black ring, or two when it is also
  // selected.
  if (hasFocus()) {
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 3, h - 3);
  }
}

// ---- ColorPickerButton --------------------------------------------------

ColorPickerButton::ColorPickerButton(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel);
  setFixedSize(16, 14);
  setFrameRect(QRect(0, 0, 16, 14));
  setFocusPolicy(Qt::StrongFocus);
}

void ColorPickerButton::mousePressEvent(QMouseEvent*) {
  setFrameShadow(QFrame::Sunken);
  update();
}

void ColorPickerButton::mouseMoveEvent(QMouseEvent*) {
  setFocus();
  update();
}

void ColorPickerButton::mouseReleaseEvent(QMouseEvent*) {
  setFrameShadow(QFrame::Raised);
  // Draws the raised state at once, because the slot behind clicked blocks until the colour dialog
  // closes.
  repaint();
  emit clicked();
}

void ColorPickerButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
    // The popup moves the focus.
    if (parentWidget()) QCoreApplication::sendEvent(parentWidget(), event);
  } else if (key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Return) {
    // Only shows the pressed state; clicked follows on the key's release, as it does with the
    // mouse.
    setFrameShadow(QFrame::Sunken);
    update();
  } else {
    QFrame::keyPressEvent(event);
  }
}

void ColorPickerButton::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
    if (parentWidget()) QCoreApplication::sendEvent(parentWidget(), event);
  } else if (key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Return) {
    setFrameShadow(QFrame::Raised);
    repaint();
    emit clicked();
  } else {
    QFrame::keyReleaseEvent(event);
  }
}

void ColorPickerButton::focusInEvent(QFocusEvent* event) {
  setFrameShadow(QFrame::Raised);
  update();
  QFrame::focusInEvent(event);
}

// Losing the focus between press and release would otherwise leave the button drawn as pressed.
void ColorPickerButton::focusOutEvent(QFocusEvent* event) {
  setFrameShadow(QFrame::Raised);
  update();
  QFrame::focusOutEvent(event);
}

void ColorPickerButton::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.fillRect(contentsRect(), palette().button());
  const int w = width(), h = height();
  // The pressed look moves the dots by one pixel: in a 16 by 14 button they go from x 3, 7, 11 at
  // y 6 to x 4, 8, 12 at y 7.
  const int shift = frameShadow() == QFrame::Sunken ? 1 : 0;
  p.setPen(QPen(palette().buttonText().color(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const int cx = (w - 1) / 2 + shift, cy = (h - 1) / 2 + shift;
  for (int dx : {-4, 0, 4}) p.drawPoint(cx + dx, cy);
  if (hasFocus()) {
    p.setPen(QPen(Qt::black, 0, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 2, h - 2);
  }
}

// ---- ColorPickerPopup ---------------------------------------------------

ColorPickerPopup::ColorPickerPopup(int columns, bool withColorDialog, QWidget* parent)
    : QFrame(parent, Qt::Popup), columns_(columns) {
  setFrameStyle(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  if (withColorDialog) {
    moreButton_ = new ColorPickerButton(this);
    moreButton_->setToolTip(tr("More..."));
    connect(moreButton_, &ColorPickerButton::clicked, this, &ColorPickerPopup::getColorFromDialog);
  }
  rebuildGrid();
}

QString ColorPickerPopup::customText() { return QCoreApplication::translate("QtColorPicker", "Custom"); }

// Gives the first cell with an equal colour, or null. Equality includes alpha and the colour
// model, so a half-transparent red is not found in the opaque red cell.
ColorPickerItem* ColorPickerPopup::find(const QColor& color) const {
  for (ColorPickerItem* item : items_)
    if (item->color() == color) return item;
  return nullptr;
}

void ColorPickerPopup::setColumns(int columns) {
  columns_ = columns;
  rebuildGrid();
}

// A colour that already has a cell is only focused and marked, without a second cell. A new cell
// starts marked only if no last selected cell is found; otherwise the old mark is cleared and the
// caller marks the new cell.
void ColorPickerPopup::addColor(const QColor& color, const QString& text, int index) {
  ColorPickerItem* existing = find(color);
  ColorPickerItem* last = find(lastSelected_);
  if (existing) {
    if (last && last != existing) last->setSelected(false);
    existing->setFocus();
    existing->setSelected(true);
    existing->update();
    return;
  }
  auto* item = new ColorPickerItem(color, text, this);
  if (last)
    last->setSelected(false);
  else
    item->setSelected(true);
  item->setFocus();
  connect(item, &ColorPickerItem::selected, this, &ColorPickerPopup::updateSelected);
  // A negative or too large index appends the cell.
  if (index < 0 || index > items_.size()) index = static_cast<int>(items_.size());
  items_.insert(index, item);
  rebuildGrid();
  lastSelected_ = color;
  update();
}

void ColorPickerPopup::addCustomColor(const QColor& color) {
  if (find(color)) {
    addColor(color, customText());
    return;
  }
  // Dragging along a colour strip makes a new colour at every step; the
  // popup keeps the newest few instead of growing without end.
  int custom = 0;
  for (ColorPickerItem* item : items_)
    if (item->property("custom").toBool()) ++custom;
  // Makes room before adding, so the new cell brings the count to the limit at most. Only cells
  // with the custom property are counted and removed; colours added through addColor alone stay.
  while (custom >= kMaxCustomCells) {
    const auto oldest = std::find_if(items_.begin(), items_.end(),
                                     [](ColorPickerItem* item) { return item->property("custom").toBool(); });
    ColorPickerItem* gone = *oldest;
    // Taken out of the list before it is deleted, so items_ holds no dangling pointer. widgetAt_
    // still does until addColor rebuilds the grid.
    items_.erase(oldest);
    delete gone;
    --custom;
  }
  addColor(color, customText());
  if (ColorPickerItem* item = find(color)) item->setProperty("custom", true);
}

void ColorPickerPopup::rebuildGrid() {
  widgetAt_.clear();
  int columns = columns_;
  // The smallest square that holds all cells: 10 cells give 4 columns, 122 give 12. The dialog
  // button is not counted.
  if (columns == -1) columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(items_.size()))));
  // Without cells the root is 0, and the wrap test below would never match.
  if (columns < 1) columns = 1;
  // A widget takes only one layout, so the old one has to go first. Its cells survive, being
  // children of the popup and not of the layout.
  delete grid_;
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(1, 1, 1, 1);
  grid_->setSpacing(0);
  int row = 0, column = 0;
  for (ColorPickerItem* item : items_) {
    grid_->addWidget(item, row, column);
    widgetAt_[row][column] = item;
    if (++column == columns) {
      ++row;
      column = 0;
    }
  }
  // Takes the next free place; nine cells in three columns fill their rows, so it starts a fourth.
  if (moreButton_) {
    grid_->addWidget(moreButton_, row, column);
    widgetAt_[row][column] = moreButton_;
  }
  updateGeometry();
  adjustSize();
}

// Returns the column as x and the row as y, or (-1, -1) for a widget outside the grid.
QPoint ColorPickerPopup::cellPosition(const QWidget* widget) const {
  for (auto row = widgetAt_.cbegin(); row != widgetAt_.cend(); ++row)
    for (auto column = row->cbegin(); column != row->cend(); ++column)
      if (column.value() == widget) return QPoint(column.key(), row.key());
  return QPoint(-1, -1);
}

QWidget* ColorPickerPopup::cellAt(int row, int column) const {
  const auto r = widgetAt_.find(row);
  if (r == widgetAt_.end()) return nullptr;
  return r->value(column, nullptr);
}

// Works only as a slot of a cell's signal, since sender() tells which cell was picked.
void ColorPickerPopup::updateSelected() {
  auto* sender = qobject_cast<ColorPickerItem*>(QObject::sender());
  if (!sender) return;
  for (ColorPickerItem* item : items_)
    if (item != sender) item->setSelected(false);
  lastSelected_ = sender->color();
  emit selected(lastSelected_);
  // Needed when the current colour is picked again: setCurrentColor then returns before it hides
  // the popup.
  hide();
}

void ColorPickerPopup::getColorFromDialog() {
  const QColor color = QColorDialog::getColor(lastSelected_, parentWidget(), QString(),
                                              QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
  // A cancelled dialog returns an invalid colour.
  if (!color.isValid()) return;
  addCustomColor(color);
  // Set here as well because addColor leaves it unchanged when the colour already has a cell.
  lastSelected_ = color;
  emit selected(color);
}

void ColorPickerPopup::keyPressEvent(QKeyEvent* event) {
  QWidget* focused = focusWidget();
  QPoint at = cellPosition(focused);
  int column = at.x(), row = at.y();
  // When no grid cell has the focus, movement starts from the first one.
  if (row < 0) {
    row = 0;
    column = 0;
  }
  const int lastRow = widgetAt_.isEmpty() ? 0 : widgetAt_.lastKey();
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      auto* item = qobject_cast<ColorPickerItem*>(cellAt(row, column));
      // The place may hold the dialog button, which is no colour cell.
      if (!item) return;
      for (ColorPickerItem* other : items_) other->setSelected(other == item);
      lastSelected_ = item->color();
      emit selected(lastSelected_);
      hide();
      return;
    }
    case Qt::Key_Escape:
      hide();
      return;
    case Qt::Key_Left:
      if (column > 0) {
        --column;
      } else if (row > 0) {
        --row;
        column = widgetAt_[row].isEmpty() ? 0 : widgetAt_[row].lastKey();
      }
      break;
    case Qt::Key_Up:
      if (row > 0)
        --row;
      else
        column = 0;
      break;
    case Qt::Key_Right:
      if (cellAt(row, column + 1)) {
        ++column;
      } else if (row < lastRow) {
        ++row;
        column = 0;
      }
      break;
    case Qt::Key_Down:
      if (row < lastRow) {
        ++row;
        // The last row can be shorter. With 122 cells and the dialog button in 16 columns it ends
        // at column 10, so Down from column 13 lands there.
        if (!cellAt(row, column)) column = widgetAt_[row].isEmpty() ? 0 : widgetAt_[row].lastKey();
      }
      break;
    default:
      event->ignore();
      return;
  }
  if (QWidget* target = cellAt(row, column)) target->setFocus();
}

void ColorPickerPopup::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Column by column, the first selected cell takes the focus.
  QWidget* focus = nullptr;
  int columns = 0;
  for (const auto& row : widgetAt_)
    if (!row.isEmpty()) columns = std::max(columns, row.lastKey() + 1);
  for (int c = 0; c < columns && !focus; ++c)
    for (auto row = widgetAt_.cbegin(); row != widgetAt_.cend() && !focus; ++row) {
      auto* item = qobject_cast<ColorPickerItem*>(row->value(c, nullptr));
      if (item && item->isSelected()) focus = item;
    }
  // Without a selected cell the first place takes the focus, which is the dialog button if there
  // are no cells, and the popup itself if the grid is empty.
  if (!focus) focus = cellAt(0, 0);
  if (focus)
    focus->setFocus();
  else
    setFocus();
}

void ColorPickerPopup::hideEvent(QHideEvent* event) {
  setFocus();
  // The picker relies on this signal to uncheck its button.
  emit hid();
  QFrame::hideEvent(event);
}

void ColorPickerPopup::mouseReleaseEvent(QMouseEvent* event) {
  // A popup window also receives mouse events from outside its area; releasing there closes it.
  if (!rect().contains(event->position().toPoint())) hide();
}
