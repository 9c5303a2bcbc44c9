/*
 * Shows a note on a white ground and lets it be accepted only with its box checked. The button
 * follows the box, and accept tests the box again because a dialog can be accepted without that
 * button.
 */
#include "appwidgets/dlgnote.h"

#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "appwidgets/zoom.h"

DlgNote::DlgNote(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
  QPalette white = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    white.setColor(group, QPalette::Window, Qt::white);
    white.setColor(group, QPalette::Base, Qt::white);
  }
  setPalette(white);
  connect(pushButton, &QPushButton::clicked, this, &DlgNote::accept);
  connect(checkBox, &QCheckBox::clicked, this, &DlgNote::checkBoxClicked);
}

void DlgNote::checkBoxClicked(bool checked) { pushButton->setEnabled(checked); }

void DlgNote::accept() {
  if (checkBox->isChecked()) QDialog::accept();
}

void DlgNote::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows keep the size the box has by then.
  if (sized_) return;
  sized_ = true;
  // The text's width once no scroll bar takes a part of it.
  int textWidth = scrollArea->viewport()->width();
  if (scrollArea->verticalScrollBar()->isVisible()) textWidth += scrollArea->verticalScrollBar()->width();
  // Everything around the scroll area plus the full text: a box of 400 with an area of 250 and a
  // text of 500 wants 650.
  const int wanted = height() - scrollArea->height() + label_2->heightForWidth(textWidth);
  int room = wanted;
  if (const QScreen* where = screen()) room = std::min(wanted, where->availableGeometry().height() * 9 / 10);
  if (room > height()) resize(width(), room);
}
