#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "model/object.h"
#include "model/package.h"
#include "ui_filterparameter.h"

class QAction;

// The dialog of the one-slider outline effects (smooth, round, sharp,
// weight, outline, width, slant, tracking, distort): one slider with its
// number field and a live preview of the preview text in the font with the
// effect applied to the glyphs the text uses (and their components). The
// dialog never changes the font it is given.
class FilterParameter : public QDialog, public Ui::FilterParameter {
  Q_OBJECT

 public:
  // `package` must outlive the dialog; null leaves the preview empty.
  FilterParameter(const ku::Package* package, int kind, QWidget* parent = nullptr);
  ~FilterParameter() override;

  int kind() const { return kind_; }
  // The slider value the effect runs with.
  int sliderValue() const { return sliderParameter->value(); }
  // The effect parameter for a font: lengths follow its units per em.
  double parameterValue(const ku::Package& package) const;
  // The font the preview shows (".notdef" and the processed glyphs).
  const ku::Package& previewPackage() const { return previewPackage_; }
  // How many times the preview font was built.
  int previewBuilds() const { return previewBuilds_; }

 public slots:
  void changedParameterSlider(int value);
  void changedParameterValue(QString text);
  void previewSizeSelected(QAction* action);
  // Builds the preview font from the slider and shows it.
  void updatePreview();
  // Shows another text (the setting gives the first).
  void setPreviewText(const QString& text);

 private:
  void collectGlyphIds();

  const ku::Package* package_ = nullptr;
  int kind_ = 0;
  ku::Package previewPackage_;
  QString previewText_;
  // Glyphs the preview text uses, with their components one level down.
  QList<std::uint32_t> glyphIds_;
  int previewBuilds_ = 0;
};
