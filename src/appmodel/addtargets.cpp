#include "appmodel/addtargets.h"

#include <QString>

#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "io/preparefont.h"
#include "model/namehelpers.h"
#include "model/programlog.h"

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A name as the log shows it: each character a name hides as its code point.
QString visibleName(const QString& name) {
  QString shown;
  for (const char32_t c : name.toUcs4())
    shown += ku::shownNameCharacter(c) != c ? QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()
                                            : QStringView(QChar::fromUcs4(c)).toString();
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace

QString listedFamilyName(const QString& family, const QString& fallback) {
  QString listed = cleanFontName(family);
  if (listed.isEmpty()) listed = cleanFontName(fallback);
  if (listed.isEmpty()) listed = QStringLiteral("Untitled");
  return listed;
}

QString cleanFontName(const QString& name) { return fromUtf8(ku::cleanFontName(name.toStdString())); }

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
  const auto clean = [](const std::string& name) { return cleanFontName(fromUtf8(name)); };
  // A font whose family names hold nothing printable (Roboto Condensed of
  // fonts-roboto-fontface: "." and a DEL) is listed and written as
  // "Untitled", never as a name that makes a hidden file.
  const QString family = listedFamilyName(fromUtf8(n.family), fromUtf8(n.legacyFamily));
  CTargetItem target(&ready, options, family, clean(n.legacyFamily), clean(n.weight), clean(n.width), clean(n.slope),
                     clean(n.other), clean(n.style), slv);
  target.setWidthAndWeight(style.metrics.widthClass, style.metrics.weightClass);
  target.setFullName(clean(n.fullName));
  target.setPostScriptName(clean(n.postScriptName));
  target.selected = select;

  // The names the cleaning changed, and what they became, in one line.
  const struct {
    const char* what;
    const std::string& read;
    const QString& listed;
  } names[] = {{"family", n.family.empty() ? n.legacyFamily : n.family, target.tfn},
               {"styling group", n.legacyFamily, target.sgn},
               {"style", n.style, target.tsn},
               {"full name", n.fullName, target.fullName},
               {"PostScript name", n.postScriptName, target.postScriptName}};
  QStringList changed;
  for (const auto& name : names) {
    const QString read = fromUtf8(name.read);
    if (cleanFontName(read) == read && !(read.isEmpty() && name.listed == QLatin1String("Untitled"))) continue;
    changed.append(
        QStringLiteral("%1 %2 written as \"%3\"").arg(QLatin1String(name.what), visibleName(read), name.listed));
  }
  if (!changed.isEmpty())
    logLine(("Note: names with control characters or nothing printable: " + changed.join(QStringLiteral("; ")))
                .toStdString());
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
