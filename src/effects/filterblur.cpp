/*
 * Turns one glyph into a picture, blurs that picture and traces it back into outlines for the
 * preview. Data runs one way, from sourceGlyph_ through rendered_ and blurred_ to previewGlyph_,
 * so a change at one stage calls for the later stages again, in that order. The matrix_ handed to
 * the rendering is handed to the tracing too, so both must concern the same glyph.
 */
#include "effects/filterblur.h"

#include "appwidgets/zoom.h"
#include "effectcore/blureffect.h"
#include "effectcore/effect.h"
#include "effectcore/imageblur.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"

FilterBlur::FilterBlur(const ku::Package* package, QWidget* parent) : QDialog(parent), package_(package) {
  setupUi(this);
  convertFormFonts(this);
  editGlyphName->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette white = preview->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    white.setColor(group, QPalette::Base, Qt::white);
    white.setColor(group, QPalette::Window, Qt::white);
  }
  preview->setPalette(white);
  preview->setAutoFillBackground(true);

  if (package_ && package_->font && package_->style) {
    // The sample is drawn from native outlines, which TrueType sources make
    // on demand.
    effects::makeSourceOutlines(*package_);
    package_->font->rebuildGlyphMaps();
    sourceGlyph_ = package_->font->findGlyph("m");
    if (!sourceGlyph_) sourceGlyph_ = package_->font->findGlyph("a");
    if (sourceGlyph_) editGlyphName->setText(QString::fromStdString(sourceGlyph_->name));
  }

  connect(buttonOK, &QPushButton::clicked, this, &FilterBlur::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterBlur::reject);
  connect(sliderRadius, &QSlider::valueChanged, this, &FilterBlur::changedRadius);
  connect(sliderBrighness, &QSlider::valueChanged, this, &FilterBlur::changedBrighness);
  // textEdited reports typing only, so a name put into the field by code starts no rendering.
  connect(editGlyphName, &QLineEdit::textEdited, this, &FilterBlur::changedGlyphName);

  renderImage();
  blurImage(radius());
  traceImage(static_cast<int>(brightness()));
  showPreview();
}

FilterBlur::~FilterBlur() = default;

double FilterBlur::radius() const { return sliderRadius->value() * 0.1; }

double FilterBlur::brightness() const { return sliderBrighness->value(); }

void FilterBlur::showPreview() {
  // traceImage puts a new object into previewGlyph_, so the widget has to be given the glyph again
  // after each trace.
  preview->glyph = previewGlyph_.get();
  preview->package = package_;
  preview->update();
}

void FilterBlur::renderImage() {
  matrix_ = ku::Matrix();
  rendered_ = package_ ? effects::rasterizeGlyph(*package_, sourceGlyph_, matrix_, effects::kBlurPixelsPerEm,
                                                 effects::kBlurMargin, nullptr)
                       : QImage();
}

void FilterBlur::blurImage(double r) {
  // Blurring works on a copy: rendered_ stays sharp, and each radius starts from it instead of
  // adding to the last blur.
  blurred_ = rendered_.copy();
  effects::blurGlyphImage(blurred_, std::clamp(r, 0.0, effects::kMaxBlurRadius));
}

void FilterBlur::traceImage(int b) {
  if (!sourceGlyph_) {
    previewGlyph_.reset();
    return;
  }
  QImage work = blurred_.copy();
  previewGlyph_ = ku::Ref<ku::Glyph>::adopt(effects::traceGlyphImage(sourceGlyph_, work, b, matrix_));
}

void FilterBlur::updateGlyph(bool blur) {
  if (blur) blurImage(radius());
  traceImage(static_cast<int>(brightness()));
  showPreview();
}

void FilterBlur::changedGlyphName(QString name) {
  // Typing passes through names that match no glyph; the last glyph found then stays in the
  // preview.
  if (name.isEmpty() || !package_ || !package_->font) return;
  ku::Glyph* glyph = package_->font->findGlyph(name.toStdString());
  if (!glyph) return;
  sourceGlyph_ = glyph;
  renderImage();
  updateGlyph(true);
}

void FilterBlur::changedRadius(int) { updateGlyph(true); }

void FilterBlur::changedBrighness(int) { updateGlyph(false); }
