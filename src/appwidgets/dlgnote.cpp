#include "appwidgets/dlgnote.h"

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
