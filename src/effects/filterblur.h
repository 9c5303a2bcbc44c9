#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "model/matrix.h"
#include "model/object.h"
#include "ui_filterblur.h"

namespace ku {
class Glyph;
struct Package;
}  // namespace ku

// The blur dialog: radius and brightness threshold for the blur effect,
// shown on one sample glyph ("m", else "a", or any name typed into the
// header) rendered, blurred and traced as the effect will do it. Each stage
// keeps its image, so the brightness slider only traces again and the radius
// slider blurs and traces.
class FilterBlur : public QDialog, public Ui::FilterBlur {
  Q_OBJECT

 public:
  FilterBlur(const ku::Package* package, QWidget* parent = nullptr);
  ~FilterBlur() override;

  // Pixels at 150 pixels per em: the radius slider × 0.1.
  double radius() const;
  double brightness() const;

  ku::Glyph* previewGlyph() const { return previewGlyph_.get(); }
  ku::Glyph* sourceGlyph() const { return sourceGlyph_; }
  const QImage& renderedImage() const { return rendered_; }
  const QImage& blurredImage() const { return blurred_; }

 public slots:
  void updateGlyph(bool blur);
  void renderImage();
  void blurImage(double r);
  void traceImage(int b);
  void changedGlyphName(QString name);
  void changedRadius(int);
  void changedBrighness(int);

 private:
  void showPreview();

  const ku::Package* package_ = nullptr;
  ku::Ref<ku::Glyph> previewGlyph_;
  ku::Glyph* sourceGlyph_ = nullptr;
  ku::Matrix matrix_;
  QImage rendered_;
  QImage blurred_;
};
