/*
 * Sets up a translucent, frameless box whose picture handles the mouse and whose credits are moved
 * by an animation. Presses on the frame are forwarded to the picture's slots; the picture's
 * signals come back to close the box or to start the animation, which then drives setCreditScroll
 * through a property.
 */
#include "appwidgets/dlgabout.h"

#include <QScrollBar>

namespace {

constexpr int kCreditsDurationMs = 90000;
constexpr int kBuildNumber = 5099;

}  // namespace

DlgAbout::DlgAbout(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);

  connect(content, &AboutContent::closeParent, this, &QDialog::accept);
  connect(content, &AboutContent::beginScroll, this, &DlgAbout::beginScroll);

  animation_.setTargetObject(this);
  // Must match the Q_PROPERTY name, since the animation finds the setter by this string.
  animation_.setPropertyName("creditScroll");
  animation_.setStartValue(0);
  animation_.setEndValue(scrollArea->verticalScrollBar()->maximum());
  animation_.setEasingCurve(QEasingCurve::InOutSine);
  animation_.setDuration(kCreditsDurationMs);

  // Mouse events skip these widgets and their children, so a press on them goes to the widget
  // behind.
  for (QWidget* w : std::initializer_list<QWidget*>{labelLegal, labelVersion, labelBuild, labelScroll, scrollArea,
                                                     scrollAreaWidgetContents})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);

  connect(frame, &YTransparentLabel::mPress, content, &AboutContent::on_mPress);
  connect(frame, &YTransparentLabel::mMove, content, &AboutContent::on_mMove);
  connect(frame, &YTransparentLabel::mRelease, content, &AboutContent::on_mRelease);

  labelVersion->setText(QStringLiteral("%1 %2 %3").arg("Kestrel", "4.0.1", "Linux"));
  labelBuild->setText(QStringLiteral("Build %1").arg(kBuildNumber));
}

// With lastScroll_ at 10, a value of 12 moves a bar standing at 40 to 42.
void DlgAbout::setCreditScroll(int value) {
  if (QScrollBar* bar = scrollArea->verticalScrollBar()) bar->setValue(bar->value() + (value - lastScroll_));
  lastScroll_ = value;
}

void DlgAbout::beginScroll() {
  // The range is final only once the box is shown and its credits laid out;
  // at construction it may still be 0.
  animation_.setEndValue(scrollArea->verticalScrollBar()->maximum());
  animation_.start();
}
