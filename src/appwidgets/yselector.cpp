/*
 * Turns a label into a menu button. A press is tested against the close area first and then
 * handled according to the number of actions; with two or more, popUpMenu() runs a menu styled
 * from the label's own colours and font. Only that menu path emits actionActivated(); a single
 * action is just triggered. The underline is painted over the label's normal drawing.
 */
#include "appwidgets/yselector.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace {

// The close area: the right-hand 10 pixels.
constexpr int kCloseAreaWidth = 10;

}  // namespace

YSelector::YSelector(QWidget* parent) : QLabel(parent) { colorBg_ = palette().color(QPalette::Window); }

QColor YSelector::separatorColor(const QColor& text, const QColor& background) {
  // Text 64 on background 225 gives 64 + 161 * 3 / 4 = 64 + 120 = 184.
  auto mix = [](int t, int b) { return t + (b - t) * 3 / 4; };
  return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                mix(text.blue(), background.blue()));
}

QString YSelector::menuStyleSheet(const QColor& text, const QColor& background) {
  if (text.red() == 0 && text.green() == 0 && text.blue() == 0) return QString();
  QColor sep = separatorColor(text, background);
  return QStringLiteral(
             "QMenu::separator {height: 1px;background: rgb(%1, %2, %3);margin-top: 4px;margin-bottom: 4px;}\n")
             .arg(sep.red())
             .arg(sep.green())
             .arg(sep.blue()) +
         QStringLiteral(
             "QMenu{padding-left: 4px;padding-right: 0px;padding-top: 4px;padding-bottom: 4px;"
             "selection-background-color: rgb(44, 91, 242);selection-color: white; color: rgb(%1, %2, %3);"
             "background-color: rgb(%4, %5, %6)}QMenu::item:disabled{color: gray;}")
             .arg(text.red())
             .arg(text.green())
             .arg(text.blue())
             .arg(background.red())
             .arg(background.green())
             .arg(background.blue());
}

void YSelector::setData(QVariant data) { data_ = std::move(data); }

void YSelector::setAutoLabel(bool on) { autoLabel_ = on; }

void YSelector::setCloseButton(bool on) { closeButton_ = on; }

// QWidget::setEnabled() is not virtual, so a call through a QWidget pointer goes to the base
// version. The update redraws the underline, which a disabled selector lacks.
void YSelector::setEnabled(bool on) {
  QLabel::setEnabled(on);
  update();
}

// Needs no repaint: the colour is read only when the menu is built.
void YSelector::setColorBg(QColor color) { colorBg_ = color; }

void YSelector::setUnderlined(bool on) {
  underlined_ = on;
  update();
}

void YSelector::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!isEnabled() || !underlined_) return;
  QColor color = palette().color(foregroundRole());
  color.setAlpha(color.alpha() / 2);
  QFontMetricsF metrics(font());
  // The box is the aligned text's, not the label's, so the line spans just the words; the top plus
  // the ascent is the baseline of the first line.
  QRectF box = metrics.boundingRect(QRectF(contentsRect()), int(alignment()), text());
  double y = box.top() + metrics.ascent() + metrics.underlinePos() + 0.5;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 0.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
}

void YSelector::mousePressEvent(QMouseEvent* event) {
  QPoint pos = event->position().toPoint();
  // In a label 100 wide, x = 90 gives 99 - 90 = 9 and closes, while x = 89 gives 10 and falls
  // through to the actions.
  if (closeButton_ && rect().contains(pos) && (width() - 1) - pos.x() < kCloseAreaWidth) {
    emit closed(data_);
    return;
  }
  const QList<QAction*> list = actions();
  if (list.isEmpty())
    emit clicked();
  else if (list.size() == 1)
    list.first()->trigger();  // as a click on a menu entry: a checkable action toggles
  else
    popUpMenu();
}

void YSelector::popUpMenu() {
  QMenu menu(this);
  menu.addActions(actions());
  QColor text = palette().color(foregroundRole());
  QString sheet = menuStyleSheet(text, colorBg_);
  if (!sheet.isEmpty()) menu.setStyleSheet(sheet);
  // The menu takes over the label's font, but without its underline or bold weight.
  QFont menuFont = font();
  menuFont.setUnderline(false);
  menuFont.setWeight(QFont::Normal);
  menu.setFont(menuFont);
  // exec() blocks until the menu closes, which is why the menu can live on the stack. It returns
  // null when the menu is dismissed, and then neither text nor signal changes anything.
  QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height() - 1)));
  if (!chosen) return;
  // The text is set before the signal goes out, so a slot that sets its own text has the last
  // word.
  if (autoLabel_) setText(chosen->text());
  emit actionActivated(chosen);
}
