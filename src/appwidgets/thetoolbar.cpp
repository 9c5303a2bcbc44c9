/*
 * Builds the tool bar from its form, puts the controls into a trim layout and paints the strip
 * behind them. The constructor fixes the layout order, priorities and reserved widths.
 * setActions() then binds the caller's actions to the buttons and captions, and the remaining
 * setters pass texts and choices on to the two selectors. A profile picked from the selector's
 * menu reaches the parent through a slot looked up by name at run time.
 */
#include "appwidgets/thetoolbar.h"

#include <QAction>
#include <QLinearGradient>
#include <QPainter>

#include "appwidgets/yhtrimlayout.h"
#include "appwidgets/zoom.h"
#include "model/programlog.h"

namespace {

// setActions() reads indexes up to 8, so a list of any other length is turned away before the
// first access.
constexpr int kToolbarActions = 9;

// Changes a copy of the widget's palette and sets it back, so the other roles keep their colours.
// Both text roles are set because a label draws with its foreground role, WindowText by default.
void setTextColor(QWidget* widget, const QColor& active, const QColor& inactive, const QColor& disabled) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, active);
    palette.setColor(QPalette::Inactive, role, inactive);
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  widget->setPalette(palette);
}

}  // namespace

TheToolbar::TheToolbar(QWidget* parent, double zoom) : QWidget(parent) {
  // Creates the controls that all the following lines use, so it has to come first.
  setupUi(this);
  convertFormFonts(this);
  for (YSelector* caption : {selectorShowPreview, selectorShowInfo, selectorShowMap})
    setTextColor(caption, Qt::black, QColor(69, 69, 69), QColor(128, 128, 128));
  for (QLabel* label : {label, label_3}) {
    QColor c(84, 84, 84);
    setTextColor(label, c, c, QColor(128, 128, 128));
  }
  for (YSelector* selector : {selectorProfiles, selectorDestinations}) {
    QColor c(64, 64, 64);
    setTextColor(selector, c, c, QColor(128, 128, 128));
  }

  // Every product is truncated: 16 × 1.25 = 20, 2 × 1.25 = 2.
  auto z = [zoom](int v) { return static_cast<int>(v * zoom); };
  layout_ = new YHTrimLayout(this);
  layout_->setContentsMargins(z(16), z(2), z(16), z(2));
  layout_->setSpacing(0);
  // The margins carry the zoom already; zoomWidgetTree leaves them alone.
  layout_->setProperty(kZoomAppliedProperty, true);

  // A higher number disappears sooner: the captions (4) go first, then the view-mode and panel
  // buttons (3), then the options block (1), and the Convert button (0) last.
  layout_->addPriorityWidget(buttonModeIcons, 3, z(24));
  layout_->addPriorityWidget(buttonModeList, 3, z(24));
  layout_->addStretch(0);
  layout_->addPrioritySpacer(z(20), 3);
  layout_->addPriorityWidget(buttonShowPreview, 3, z(24));
  // The small gap shares the caption's priority, not the button's, so a hidden caption leaves no
  // stray space behind.
  layout_->addPrioritySpacer(z(2), 4);
  layout_->addPriorityWidget(selectorShowPreview, 4, -1);
  layout_->addPrioritySpacer(z(12), 3);
  layout_->addPriorityWidget(buttonShowInfo, 3, z(24));
  layout_->addPrioritySpacer(z(2), 4);
  layout_->addPriorityWidget(selectorShowInfo, 4, -1);
  layout_->addPrioritySpacer(z(12), 3);
  layout_->addPriorityWidget(buttonShowMap, 3, z(24));
  layout_->addPrioritySpacer(z(2), 4);
  layout_->addPriorityWidget(selectorShowMap, 4, -1);
  layout_->addStretch(0);
  layout_->addPriorityWidget(widgetOptions, 1, -1);
  layout_->addPrioritySpacer(z(24), 0);
  // At zoom 1 the last group reserves 24 + 52 = 76 pixels, which together with the two side
  // margins of 16 makes a bar 108 wide.
  layout_->addPriorityWidget(buttonConvert, 0, z(52));

  selectorDestinations->setColorBg(QColor(225, 225, 225));
  selectorProfiles->setColorBg(QColor(225, 225, 225));
  // The selector must not put the chosen entry's text on itself; its text comes through
  // setDestinationText().
  selectorDestinations->setAutoLabel(false);
  selectorShowInfo->setUnderlined(false);
  selectorShowPreview->setUnderlined(false);
  selectorShowMap->setUnderlined(false);

  // The main window is the parent; a bar shown on its own (tests, the
  // developer's grabs) has no such slot and keeps its selector unconnected.
  if (parent && parent->metaObject()->indexOfSlot("profileSelected(QAction*)") >= 0)
    connect(selectorProfiles, SIGNAL(actionActivated(QAction*)), parent, SLOT(profileSelected(QAction*)));
}

// A list of the wrong length leaves an earlier binding as it was. Each caption gets the same
// action as its button, and a YSelector triggers its action directly only while its list holds
// exactly one.
void TheToolbar::setActions(const QList<QAction*>& actions) {
  if (actions.size() != kToolbarActions) {
    if (programLog)
      *programLog << "Tool bar: " << actions.size() << " actions given where " << kToolbarActions
                  << " are bound; none bound\n";
    return;
  }
  actions_ = actions;
  buttonShowPreview->setDefaultAction(actions[0]);
  buttonShowInfo->setDefaultAction(actions[1]);
  buttonShowMap->setDefaultAction(actions[2]);
  buttonConvert->setDefaultAction(actions[3]);
  buttonModeIcons->setDefaultAction(actions[7]);
  buttonModeList->setDefaultAction(actions[8]);
  selectorShowPreview->addAction(actions[0]);
  selectorShowInfo->addAction(actions[1]);
  selectorShowMap->addAction(actions[2]);
}

void TheToolbar::setProfileActions(const QList<QAction*>& actions) { selectorProfiles->addActions(actions); }

void TheToolbar::setDestinationActions(const QList<QAction*>& actions) {
  selectorDestinations->addActions(actions);
}

void TheToolbar::setProfileText(const QString& text) { selectorProfiles->setText(text); }

void TheToolbar::setProfileToolTip(const QString& text) { selectorProfiles->setToolTip(text); }

void TheToolbar::setDestinationText(const QString& text) { selectorDestinations->setText(text); }

void TheToolbar::setDestinationToolTip(const QString& text) { selectorDestinations->setToolTip(text); }

// The white line takes row 0 and the gray one row h - 1, so the gradient fills only the rows
// between: for a height of 40, rows 1 to 38.
void TheToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  QLinearGradient gradient(0, 1, 0, h - 1);
  gradient.setColorAt(0, QColor(0xef, 0xef, 0xef));
  gradient.setColorAt(0.5, QColor(0xdc, 0xdc, 0xdc));
  gradient.setColorAt(1, QColor(0xca, 0xca, 0xca));
  painter.fillRect(QRect(0, 1, w, h - 2), gradient);
  painter.setPen(Qt::white);
  painter.drawLine(0, 0, w - 1, 0);
  painter.setPen(QColor(176, 176, 176));
  painter.drawLine(0, h - 1, w - 1, h - 1);
}
