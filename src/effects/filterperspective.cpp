/*
 * Previews a transform drawn by the user on copies of the glyphs in the preview text. Each change
 * of the perspective widget runs performOperation(), which reads the transform, applies it to
 * fresh copies of the source glyphs and shows the resulting font. It then hands the widget a glyph
 * from before and after the change. The source glyphs are not transformed, so successive changes
 * do not add up.
 */
#include "effects/filterperspective.h"

#include <QAction>
#include <QScrollBar>

#include "appmodel/ctargetitem.h"
#include "appwidgets/zoom.h"
#include "effectcore/effect.h"
#include "effectcore/perspective.h"
#include "effects/effectdialogs.h"
#include "model/font.h"
#include "model/glyph.h"

FilterPerspective::FilterPerspective(CTargetItem* target, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
  if (target) package_ = target->package();
  // An unusable font is dropped here, so the later steps need only test whether package_ is set.
  if (package_ && !effects::unusableFont(*package_).empty()) package_.reset();

  previewText_ = effectdialogs::previewText("previewTextShort");
  effectdialogs::setUpPreview(preview, previewScroll);
  preview->setText(previewText_, true);
  preview->setFontSize(64);
  preview->setFormatMode(1);
  effectdialogs::addPreviewSizes(selectorPreviewSize, preview->fontSize());
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &FilterPerspective::previewSizeSelected);

  preview->setIgnoreFontTables(true, false);
  if (package_) {
    effects::makeSourceOutlines(*package_);
    package_->font->rebuildGlyphMaps();
    preview->setPackage(*package_, true);
    for (uint id : preview->glyphIds()) glyphIds_.append(id);
  }

  connect(buttonOK, &QPushButton::clicked, this, &FilterPerspective::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterPerspective::reject);
  connect(widget, &PerspectiveWidget::transformChanged, this, &FilterPerspective::performOperation);
  // Draws the first preview from the widget's starting transform, without waiting for the user to
  // change it.
  performOperation();
}

FilterPerspective::~FilterPerspective() = default;

void FilterPerspective::previewSizeSelected(QAction* action) {
  const int size = effectdialogs::previewSizeOf(action);
  if (size == 0) return;
  preview->setFontSize(size);
  selectorPreviewSize->setText(QStringLiteral("%1").arg(size));
}

void FilterPerspective::setPreviewText(const QString& text) {
  previewText_ = text;
  preview->setText(previewText_, true);
  glyphIds_.clear();
  if (package_) {
    // The preview still holds the transformed font, so the source goes back in to collect the ids
    // that performOperation() compares with source glyphs.
    preview->setPackage(*package_, true);
    for (uint id : preview->glyphIds()) glyphIds_.append(id);
  }
  performOperation();
}

void FilterPerspective::performOperation() {
  if (!package_) return;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto* notdef = new ku::Glyph;
  notdef->name = ".notdef";
  effects::appendGlyph(*font, notdef);
  // Kept in a member, so the transform last previewed outlives this call.
  transform_ = widget->transform();
  for (const ku::Glyph* glyph : package_->font->glyphs) {
    if (!glyph || !glyphIds_.contains(glyph->uniqueId)) continue;
    auto* copy = new ku::Glyph(*glyph);
    effects::transformGlyph(*copy, transform_);
    effects::appendGlyph(*font, copy);
  }
  font->rebuildGlyphMaps();
  previewPackage_ = ku::Package(package_->style.get(), font.get());
  preview->setPackage(previewPackage_, false);
  preview->setText(previewText_, true);
  // The pointer leads into this dialog's own package_, which must stay set while the widget uses
  // it.
  widget->setGlyphs(&*package_, effects::perspectiveGlyph(*package_), effects::perspectiveGlyph(previewPackage_));
}
