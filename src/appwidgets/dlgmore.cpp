#include "appwidgets/dlgmore.h"

#include <QTextDocument>

#include "appwidgets/zoom.h"

namespace {

// A document that answers every resource request with nothing: a font's
// text can name local files ("file:…") or remote addresses, and showing the
// text must not read or fetch them.
class InertDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

}  // namespace

DlgMore::DlgMore(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
  textBrowser->setDocument(new InertDocument(textBrowser));
  textBrowser->setOpenLinks(false);
  textBrowser->setOpenExternalLinks(false);
  textBrowser->setSearchPaths({});
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DlgMore::setContent(const QString& title, const QString& text) {
  setWindowTitle(title);
  if (Qt::mightBeRichText(text))
    textBrowser->setHtml(text);
  else
    textBrowser->setPlainText(text);
}
