/*
 * Runs a single-value outline effect on copies of just the glyphs the preview text needs. The
 * slider holds the value: typed numbers are clamped and pushed into it, and its change signal
 * updates the field, the OK button and the preview. Each preview build starts from the source
 * outlines again, so moving the slider back and forth never stacks one effect on another. The
 * preview widget switches between two packages: the source, to learn which glyphs the text uses,
 * and the built font, to show the result.
 */
#include "effects/filterparameter.h"

#include <QAction>
#include <QScrollBar>

#include <algorithm>

#include "appwidgets/zoom.h"
#include "effectcore/effect.h"
#include "effectcore/outlineeffects.h"
#include "effects/effectdialogs.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"

namespace {

struct KindTexts {
  const char* windowTitle;
  const char* title;
  const char* parameter;
};

// Window title, header title and slider label of each kind; kind 4 (and
// anything unknown) keeps the form's texts.
const KindTexts* kindTexts(int kind) {
  // The position in this table is the kind, so entries must keep their order. The macro only marks
  // the texts for translation; tr() looks them up when the dialog is built.
  static const KindTexts texts[] = {
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Smooth"), QT_TRANSLATE_NOOP("FilterParameter", "Smoooth"),
       QT_TRANSLATE_NOOP("FilterParameter", "Smooth Factor")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Round"), QT_TRANSLATE_NOOP("FilterParameter", "Rooound"),
       QT_TRANSLATE_NOOP("FilterParameter", "Radius")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Sharp"), QT_TRANSLATE_NOOP("FilterParameter", "Shharrpp"),
       QT_TRANSLATE_NOOP("FilterParameter", "Factor")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Weight"), QT_TRANSLATE_NOOP("FilterParameter", "Fake Bold"),
       QT_TRANSLATE_NOOP("FilterParameter", "Expand by")},
      {nullptr, nullptr, nullptr},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Outline"), QT_TRANSLATE_NOOP("FilterParameter", "Make Outline"),
       QT_TRANSLATE_NOOP("FilterParameter", "Outline Width")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Width"),
       QT_TRANSLATE_NOOP("FilterParameter", "Squeeze and Stretch"), QT_TRANSLATE_NOOP("FilterParameter", "Expand Factor")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Slant"), QT_TRANSLATE_NOOP("FilterParameter", "Fake Italic"),
       QT_TRANSLATE_NOOP("FilterParameter", "Slant Angle")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Tracking"),
       QT_TRANSLATE_NOOP("FilterParameter", "Start stealing sheep"),
       QT_TRANSLATE_NOOP("FilterParameter", "Tracking Amount")},
      {QT_TRANSLATE_NOOP("FilterParameter", "Filter: Distort"), "Reality Distortion Field\u00ae",
       QT_TRANSLATE_NOOP("FilterParameter", "Force")},
  };
  if (kind < 0 || kind > 9 || !texts[kind].title) return nullptr;
  return &texts[kind];
}

// unusableFont() returns a reason, empty when the font can be used. A package with a reason is
// handled like a null one: the dialog opens, but no preview is built.
bool usable(const ku::Package* package) { return package && effects::unusableFont(*package).empty(); }

}  // namespace

FilterParameter::FilterParameter(const ku::Package* package, int kind, QWidget* parent)
    : QDialog(parent), package_(usable(package) ? package : nullptr), kind_(kind) {
  setupUi(this);
  convertFormFonts(this);
  effectdialogs::setUpPreview(preview, previewScroll);
  previewText_ = effectdialogs::previewText("previewTextShort");
  preview->setText(previewText_, true);
  preview->setFontSize(64);
  effectdialogs::addPreviewSizes(selectorPreviewSize, preview->fontSize());
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &FilterParameter::previewSizeSelected);
  preview->setFormatMode(1);
  preview->setIgnoreFontTables(true, false);

  if (package_) {
    // The copies are made from native outlines, which TrueType sources make
    // on demand.
    effects::makeSourceOutlines(*package_);
    // collectGlyphIds() looks glyphs up by id and by name, so the maps must be current first.
    package_->font->rebuildGlyphMaps();
    collectGlyphIds();
  }

  connect(buttonOK, &QPushButton::clicked, this, &FilterParameter::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterParameter::reject);

  if (const KindTexts* texts = kindTexts(kind_)) {
    setWindowTitle(tr(texts->windowTitle));
    // The distort title is not marked for translation, so it is decoded directly.
    title->setText(kind_ == effects::kDistort ? QString::fromUtf8(texts->title) : tr(texts->title));
    labelParameter->setText(tr(texts->parameter));
  }
  const effects::SliderRange range = effects::sliderRange(kind_);
  // The range is set before the slot is connected, so a value moved into the new range here does
  // not start a preview build.
  sliderParameter->setRange(range.minimum, range.maximum);
  valueParameter->setText(QStringLiteral("%1").arg(range.initial));
  connect(sliderParameter, &QSlider::valueChanged, this, &FilterParameter::changedParameterSlider);
  connect(valueParameter, &QLineEdit::textEdited, this, &FilterParameter::changedParameterValue);
  // Setting the initial value draws the preview once (the form's slider
  // starts at its minimum, below every kind's initial value).
  if (sliderParameter->value() == range.initial) {
    buttonOK->setEnabled(effects::makesAFont(kind_, range.initial));
    updatePreview();
  } else
    sliderParameter->setValue(range.initial);
}

FilterParameter::~FilterParameter() = default;

double FilterParameter::parameterValue(const ku::Package& package) const {
  // Without a style the units per em are passed on as 0.
  const double upm = package.style ? package.style->metrics.unitsPerEm : 0;
  return effects::parameterValue(kind_, sliderParameter->value(), upm);
}

void FilterParameter::changedParameterSlider(int value) {
  // setText() does not emit textEdited, so writing the number back does not call
  // changedParameterValue() again.
  valueParameter->setText(QStringLiteral("%1").arg(value));
  buttonOK->setEnabled(effects::makesAFont(kind_, value));
  updatePreview();
}

void FilterParameter::changedParameterValue(QString text) {
  // Not a number counts as 0, brought into the range; the field keeps what
  // was typed until the slider moves.
  const int value = std::clamp(text.toInt(), sliderParameter->minimum(), sliderParameter->maximum());
  // With a range of 0 to 50 and the slider at 20, typing 70 moves the slider to 50, and its slot
  // rewrites the field as 50. With the slider already at 50 nothing is emitted and the field goes
  // on showing 70.
  if (value != sliderParameter->value()) sliderParameter->setValue(value);
}

void FilterParameter::previewSizeSelected(QAction* action) {
  const int size = effectdialogs::previewSizeOf(action);
  // A size of 0 means the action carries no usable size, so the current one stays.
  if (size == 0) return;
  preview->setFontSize(size);
  selectorPreviewSize->setText(QStringLiteral("%1").arg(size));
}

void FilterParameter::collectGlyphIds() {
  glyphIds_.clear();
  if (!package_) return;
  ku::Font& font = *package_->font;
  // After the first build the preview holds the processed font, so the source package goes back in
  // before asking for ids; updatePreview() matches them against the source glyphs.
  preview->setPackage(*package_, true);
  for (uint id : preview->glyphIds()) glyphIds_.append(id);
  // Composites drawn in the preview need their components processed too.
  const QList<std::uint32_t> used = glyphIds_;
  for (std::uint32_t id : used) {
    const ku::Glyph* glyph = font.findGlyphById(id);
    if (!glyph) continue;
    for (const ku::Component& component : glyph->components) {
      const ku::Glyph* base = font.findGlyph(component.baseName);
      // Skips a base that is missing, a glyph that names itself, and a base already listed because
      // the text or another composite uses it.
      if (base && base->uniqueId != id && !glyphIds_.contains(base->uniqueId)) glyphIds_.append(base->uniqueId);
    }
  }
}

void FilterParameter::setPreviewText(const QString& text) {
  previewText_ = text;
  preview->setText(previewText_, true);
  // The order matters: this call leaves the source font in the preview, and updatePreview() then
  // replaces it with the processed one.
  collectGlyphIds();
  updatePreview();
}

void FilterParameter::updatePreview() {
  if (!package_) return;
  ++previewBuilds_;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  // Appended before the others, so .notdef is the first glyph of the preview font, where font
  // formats expect it.
  auto* notdef = new ku::Glyph;
  notdef->name = ".notdef";
  effects::appendGlyph(*font, notdef);
  const double p = parameterValue(*package_);
  for (const ku::Glyph* glyph : package_->font->glyphs) {
    // Walking the source font rather than glyphIds_ keeps the glyphs in their source order and
    // takes each one once.
    if (!glyph || !glyphIds_.contains(glyph->uniqueId)) continue;
    // The effect changes the glyph it is given, so it gets a copy and the source stays as it was.
    auto* copy = new ku::Glyph(*glyph);
    effects::processGlyph(*package_, copy, kind_, true, p);
    effects::appendGlyph(*font, copy);
  }
  // The maps are built once all glyphs are in, before the preview looks any of them up.
  font->rebuildGlyphMaps();
  // The built font is paired with the source's own style, so the preview uses the same metrics.
  previewPackage_ = ku::Package(package_->style.get(), font.get());
  preview->setPackage(previewPackage_, false);
  preview->setText(previewText_, true);
}
