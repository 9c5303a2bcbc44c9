#include "appmodel/addtargets.h"

#include <QString>

#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "io/preparefont.h"

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void prepareForConversion(ku::Package& package) {
  const io::ImportOptions preparation;  // the three preparation switches on
  io::prepareFont(&package, &preparation);
}

CTargetItem* addPackageAsTarget(CModel& model, io::ImportOptions* options, const ku::Package& package,
                                bool select, bool prepared) {
  if (!package.style || !package.font) return nullptr;
  ku::Package ready = package;
  if (!prepared) prepareForConversion(ready);
  const ku::Style& style = *ready.style;
  const ku::Style::Names& n = style.names;
  const int slv = (style.flags.bold ? 2 : 0) + (style.flags.italic ? 1 : 0);
  CTargetItem target(&ready, options, fromUtf8(n.family), fromUtf8(n.legacyFamily), fromUtf8(n.weight),
                     fromUtf8(n.width), fromUtf8(n.slope), fromUtf8(n.other), fromUtf8(n.style), slv);
  target.setWidthAndWeight(style.metrics.widthClass, style.metrics.weightClass);
  target.setFullName(fromUtf8(n.fullName));
  target.setPostScriptName(fromUtf8(n.postScriptName));
  target.selected = select;
  return model.addCopy(target);
}

void packagesToTargets(CModel& model, io::ImportOptions* options, const std::vector<ku::Package>& packages,
                       bool select, const std::function<void()>& beforeEach, bool prepared) {
  for (const ku::Package& package : packages) {
    if (beforeEach) beforeEach();
    // Shares the style and font; the new package draws its own id.
    ku::Package fresh(package.style.get(), package.font.get());
    addPackageAsTarget(model, options, fresh, select, prepared);
  }
}
