/*
 * Shows a progress panel with a message, a main bar, a callback bar and a stop button. A click
 * only emits stop, so ending the work is up to the listener. Once showStopping has run, stopping_
 * holds back later messages until the widget is hidden.
 */
#include "appwidgets/progresswidget.h"

#include <QApplication>
#include <QPixmap>

#include "appwidgets/zoom.h"

ProgressWidget::ProgressWidget(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  convertFormFonts(this);
  // The panel: black at alpha 143 under white text.
  QPalette panel = widget->palette();
  // All three groups are set, so the panel looks the same in an inactive or disabled window.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    panel.setColor(group, QPalette::Window, QColor(0, 0, 0, 143));
    panel.setColor(group, QPalette::WindowText, Qt::white);
    panel.setColor(group, QPalette::Text, Qt::white);
    panel.setColor(group, QPalette::ButtonText, Qt::white);
  }
  widget->setPalette(panel);
  progressCallback->hide();
  connect(buttonStop, &QPushButton::clicked, this, &ProgressWidget::stopClicked);
}

int ProgressWidget::value() const { return progressBar->value(); }

void ProgressWidget::setMessage(QString message) {
  if (!stopping_) labelProgress->setText(message);
}

void ProgressWidget::showStopping() {
  labelProgress->setText(tr("Stopping…"));
  stopping_ = true;
}

void ProgressWidget::hideEvent(QHideEvent* event) {
  stopping_ = false;
  QWidget::hideEvent(event);
}

void ProgressWidget::setValue(int value) { progressBar->setValue(value); }

// Values count from 0: 5 steps give the range 0 to 4, so value 4 fills the bar. The maximum is at
// least 1 because Qt shows a 0 to 0 range as a busy indicator.
void ProgressWidget::setRange(int steps) { progressBar->setRange(0, steps < 2 ? 1 : steps - 1); }

void ProgressWidget::setIcon(QString name) { label->setPixmap(QPixmap(name)); }

void ProgressWidget::showProgress(bool show) {
  progressBar->setVisible(show);
  buttonStop->setVisible(show);
}

void ProgressWidget::setCallbackValue(int value) {
  if (value < 0) {
    progressCallback->hide();
    return;
  }
  if (progressCallback->isHidden()) progressCallback->show();
  if (progressCallback->value() != value) progressCallback->setValue(value);
  // Lets repaints and stop clicks through during long work. Other pending events run here too, so
  // callers must expect re-entry.
  QApplication::processEvents();
}

void ProgressWidget::stopClicked() { emit stop(); }
