/*
 * Derives the names an output font will carry and copies them into a font's style. The item's
 * fields are packed into a Target, which composes a name under a length limit, and the text is
 * stored back in the item. Setting a family or style name rebuilds the full and PostScript names,
 * while a new slope, style link, weight or width leaves them as they were until a rebuild is asked
 * for. A sample text can also be painted in the item's font.
 */
#include "appmodel/ctargetitem.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <cstdlib>
#include <ctime>
#include <iterator>

#include "model/namehelpers.h"
#include "model/numbers.h"
#include "model/style.h"
#include "workspace2/kuparagraphblock.h"
#include "workspace2/kurenderparameters.h"

std::string toStdString(const QString& text) { return text.toStdString(); }

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

int newTargetId() {
  // Unsigned sum: rand() plus the clock may pass the int range.
  return static_cast<int>(static_cast<unsigned>(std::rand()) + static_cast<unsigned>(std::clock()));
}

// Replaces one name of the style; a changed name drops the localized records
// of its name ID, so that no language contradicts it.
void assignStyleName(ku::Style& style, std::string& field, int nameId, const std::string& text) {
  // An unchanged name keeps its translations: writing the same family again must not cost the font
  // its localized records.
  if (field == text) return;
  field = text;
  style.names.localized.erase(ku::nameIdKeyword(nameId));
}

}  // namespace

CTargetItem::CTargetItem(const ku::Package* package, io::ImportOptions* options,
                         const QString& tfn_, const QString& sgn_, const QString& weightName_,
                         const QString& widthName_, const QString& slopeName_,
                         const QString& otherWords_, const QString& tsn_, int slv_)
    : tfn(tfn_),
      sgn(sgn_),
      weightName(weightName_),
      widthName(widthName_),
      slopeName(slopeName_),
      otherWords(otherWords_),
      tsn(tsn_),
      slv(slv_),
      id(newTargetId()),
      source(package, options) {
  // The style name comes first because the targets built for the names after it carry it. Weight
  // and width still hold their default of 400 here, so these derivations see weight 400 and width
  // class 0; after setWidthAndWeight() the names must be built again to take in the new classes.
  if (tsn.isEmpty()) buildTSN();
  if (postScriptName.isEmpty()) buildPostScriptName();
  if (fullName.isEmpty()) buildFullName();
  if (sgn.isEmpty()) buildSGN();
}

Target CTargetItem::toTarget() const {
  // A target without a width class (400) would be named by the widest class;
  // the naming vocabulary calls class 0 Normal.
  const double widthClass = width >= 1 && width <= 9 ? width : 0;
  return Target(toStdString(tfn), toStdString(tsn), toStdString(sgn), toStdString(postScriptName),
                toStdString(fullName), toStdString(weightName), toStdString(widthName),
                toStdString(slopeName), toStdString(otherWords), slv, weight, widthClass, false);
}

QString CTargetItem::derivedTSN() const { return fromStd(toTarget().styleName(kNameLimit)); }
void CTargetItem::buildTSN() { tsn = derivedTSN(); }
void CTargetItem::buildPostScriptName() {
  postScriptName = fromStd(toTarget().postScriptName(kPostScriptNameLimit));
}
void CTargetItem::buildFullName() { fullName = fromStd(toTarget().fullName(kNameLimit)); }
void CTargetItem::buildSGN() { sgn = fromStd(toTarget().legacyFamilyName(kNameLimit)); }
void CTargetItem::deriveStyleLink() { slv = toTarget().styleLink(); }

// Replaces a full or PostScript name set by hand; the styling-group name stays as it was.
void CTargetItem::setTFN(const QString& name) {
  tfn = name;
  rebuildNames();
}

void CTargetItem::setTSN(const QString& name) {
  tsn = name;
  // An empty name asks for the derived one, which must be in place before the full and PostScript
  // names are built.
  if (tsn.isEmpty()) buildTSN();
  rebuildNames();
}

void CTargetItem::setSGN(const QString& name) {
  sgn = name;
  if (sgn.isEmpty()) buildSGN();
}

void CTargetItem::setFullName(const QString& name) {
  fullName = name;
  if (fullName.isEmpty()) buildFullName();
}

void CTargetItem::setPostScriptName(const QString& name) {
  postScriptName = name;
  if (postScriptName.isEmpty()) buildPostScriptName();
}

void CTargetItem::setSlope(const QString& name) { slopeName = name; }
void CTargetItem::setSLV(int value) { slv = value; }

void CTargetItem::setWidthAndWeight(double width_, double weight_) {
  width = width_;
  weight = weight_;
  weightName = fromStd(ku::weightName(ku::saturateInt32(weight)));
  widthName = fromStd(ku::widthName(ku::saturateInt32(width), false));
}

void CTargetItem::rebuildNames() {
  buildFullName();
  buildPostScriptName();
}

// Not const, because a font evicted from the cache is read again, and the source then takes over
// the new package's id and style.
std::optional<ku::Package> CTargetItem::package() {
  if (placeholder) return std::nullopt;
  return source.package();
}

void applyTargetNames(ku::Style* style, const CTargetItem* target) {
  if (!style || !target) return;
  ku::Style::Names& names = style->names;
  assignStyleName(*style, names.family, 16, toStdString(target->tfn));
  assignStyleName(*style, names.style, 17, toStdString(target->tsn));
  assignStyleName(*style, names.legacyFamily, 1, toStdString(target->sgn));
  // The link value splits into two flags: 3 sets both, 2 bold alone, 1 italic alone, and any other
  // value neither. The subfamily below is chosen from these flags, so a link of 3 is written as
  // Bold Italic.
  style->flags.bold = target->slv == 2 || target->slv == 3;
  style->flags.italic = target->slv == 1 || target->slv == 3;
  names.weight = toStdString(target->weightName);
  names.width = toStdString(target->widthName);
  names.slope = toStdString(target->slopeName);
  style->metrics.weightClass = target->weight;
  style->metrics.widthClass = target->width;
  const char* subfamily = style->flags.bold ? (style->flags.italic ? "Bold Italic" : "Bold")
                                            : (style->flags.italic ? "Italic" : "Regular");
  assignStyleName(*style, names.legacyStyle, 2, subfamily);
  assignStyleName(*style, names.postScriptName, 6, toStdString(target->postScriptName));
  assignStyleName(*style, names.fullName, 4, toStdString(target->fullName));
  // The compatible full name follows the full name in every language.
  style->names.localized.erase(ku::nameIdKeyword(18));
  // Has to follow the assignment of the full name, or the old one would be copied.
  names.macFullName = names.fullName;
}

void CTargetItem::paintSample(CTargetItem* target, QPainter* painter, const QString& text, const QColor& colour,
                              double size) {
  if (!target || !painter) return;
  // The block is given a pointer to this package, so it is held here, declared before the block,
  // until painting is over.
  const std::optional<ku::Package> font = target->package();
  if (!font) return;
  painter->save();
  kuParagraphBlock block;
  KuRenderParameters* parameters = block.renderParameters();
  parameters->setText();
  block.setCursorVisible(false);
  block.setFormatMode(0);
  block.setPackage(&*font);
  block.setIgnoreFontTables(true);
  // Coloured and drawn as outlines, so the world transform may scale it.
  parameters->fillBrush = QBrush(colour, Qt::SolidPattern);
  parameters->recolour = true;
  parameters->vectorOnly = true;
  block.setList(kuSymbolList(text, false));
  block.setFontSize(size);
  block.reformat();
  // The block takes the transform before the painter is reset; left on the painter as well, it
  // would apply twice, and a scale of 2 would become 4. restore() brings it back for the caller.
  block.setTransform(painter->worldTransform(), false);
  painter->resetTransform();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  block.paint(*painter);
  painter->restore();
}
