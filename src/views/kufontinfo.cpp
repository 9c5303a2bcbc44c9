/*
 * Copies a package's naming texts, metrics and creation date into a map keyed by field id. The
 * constructor fills the shared tables before it loads, and the ids in those tables must agree with
 * the ones loadFromPackage writes. A load replaces the whole map without a signal; setValue
 * changes one entry and signals it under the id of the package loaded last.
 */
#include "views/kufontinfo.h"

#include <QDateTime>

#include "model/package.h"

QMap<int, QString> kuFontInfo::fieldLabels;
QMap<int, QString> kuFontInfo::groupTitles;
QMap<int, QList<int>> kuFontInfo::groupFields;

kuFontInfo::kuFontInfo(const ku::Package* package) : QObject(nullptr) {
  initTables();
  loadFromPackage(package);
}

// Each table is filled only while it is empty, so repeated calls cost little. Labels and titles
// are translated at that moment and keep that language afterwards.
void kuFontInfo::initTables() {
  if (fieldLabels.isEmpty()) {
    // Fields 20 and 21 (licence text and URL) carry values but no label.
    static const char* const labels[] = {
        QT_TR_NOOP("Family"),       QT_TR_NOOP("Style"),         QT_TR_NOOP("Weight"),
        QT_TR_NOOP("Width"),        QT_TR_NOOP("Slope"),         QT_TR_NOOP("Other"),
        QT_TR_NOOP("Full"),         QT_TR_NOOP("PostScript"),    QT_TR_NOOP("Style Group"),
        QT_TR_NOOP("Style Link"),   QT_TR_NOOP("Vendor"),        QT_TR_NOOP("Vendor URL"),
        QT_TR_NOOP("Designer"),     QT_TR_NOOP("Designer URL"),  QT_TR_NOOP("Creation Date"),
        QT_TR_NOOP("Copyright"),    QT_TR_NOOP("Trademark"),     QT_TR_NOOP("Description"),
        QT_TR_NOOP("Version"),      QT_TR_NOOP("UPM"),           nullptr,
        nullptr,                    QT_TR_NOOP("Ascender"),      QT_TR_NOOP("Descender"),
        QT_TR_NOOP("Line Gap"),     QT_TR_NOOP("Safe Zone Top"), QT_TR_NOOP("Safe Zone Bottom"),
        QT_TR_NOOP("Caps Height"),  QT_TR_NOOP("xHeight"),       QT_TR_NOOP("Underline Thickness"),
        QT_TR_NOOP("Underline Position"), QT_TR_NOOP("Italic Angle")};
    // The position in the array is the field id, so the two null entries must stay: they hold
    // places 20 and 21 and keep "Ascender" at 22.
    for (int id = 0; id < int(std::size(labels)); ++id)
      if (labels[id]) fieldLabels.insert(id, tr(labels[id]));
  }
  if (groupTitles.isEmpty()) {
    groupTitles.insert(0, tr("Names"));
    groupTitles.insert(1, tr("Credit"));
    groupTitles.insert(2, tr("Dimensions"));
    groupTitles.insert(3, tr("Other"));
  }
  if (groupFields.isEmpty()) {
    // Field 19 lies apart from the other dimensions, 22 to 31, and so is seeded by hand.
    QList<int> names, credit, dimensions{19};
    for (int id = 0; id <= 9; ++id) names.append(id);
    for (int id = 10; id <= 18; ++id) credit.append(id);
    for (int id = 22; id <= 31; ++id) dimensions.append(id);
    groupFields.insert(0, names);
    groupFields.insert(1, credit);
    groupFields.insert(2, dimensions);
  }
}

QVariant kuFontInfo::value(int id) const { return values_.value(id); }

void kuFontInfo::loadFromPackage(const ku::Package* package) {
  // Cleared first so that no field of the previous package survives when the new one lacks a style
  // or a font.
  values_.clear();
  if (!package) {
    packageId_ = 0;
    return;
  }
  packageId_ = package->id;
  auto text = [](const std::string& s) { return QVariant(QString::fromUtf8(s.data(), qsizetype(s.size()))); };
  if (const ku::Style* style = package->style.get()) {
    const ku::Style::Names& n = style->names;
    // The order here is that of field ids 0 to 9 in the label table.
    const std::string* names[] = {&n.family, &n.style,    &n.weight,   &n.width,        &n.slope,
                                  &n.other,  &n.fullName, &n.postScriptName, &n.legacyFamily, &n.legacyStyle};
    for (int id = 0; id < int(std::size(names)); ++id) values_.insert(id, text(*names[id]));
    values_.insert(10, text(n.getName(std::string("vendor_code"))));
    // Each pair is a field id, then a name table ID: {12, 9} puts the designer's name, name ID 9,
    // into field 12.
    const std::pair<int, int> byId[] = {{11, 11}, {20, 13}, {21, 14}, {12, 9}, {13, 12}};
    for (auto [field, nameId] : byId) values_.insert(field, text(n.getName(nameId)));
  }
  if (const ku::Font* font = package->font.get()) {
    const std::tm& t = font->created;
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024.
    values_.insert(14, QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                                 QTime(t.tm_hour, t.tm_min, t.tm_sec, 0)));
  }
  if (const ku::Style* style = package->style.get()) {
    const ku::Style::Names& n = style->names;
    const std::pair<int, int> byId[] = {{15, 0}, {16, 7}, {17, 10}};
    for (auto [field, nameId] : byId) values_.insert(field, text(n.getName(nameId)));
    // The version as the font states it (name ID 5), else the number the
    // reader took from the font's header.
    const std::string version = n.getName(5);
    values_.insert(18, text(version.empty() ? n.version : version));
    const ku::Style::Metrics& m = style->metrics;
    const std::pair<int, double> dims[] = {
        {19, m.unitsPerEm},        {22, m.ascender},  {23, m.descender},
        {24, m.lineGap},           {25, m.safeTop},   {26, m.safeBottom},
        {27, m.capHeight},         {28, m.xHeight},   {29, m.underlineThickness},
        {30, m.underlinePosition}, {31, m.italicAngle}};
    for (auto [field, v] : dims) values_.insert(field, QVariant(v));
  }
}

void kuFontInfo::setValue(int t, const QVariant& value) {
  auto found = values_.find(t);
  // The lookup tells an absent field from one holding an invalid value; value() would return the
  // same for both.
  if (found != values_.end() && found.value() == value) return;
  values_.insert(t, value);
  emit updatedValue(packageId_, t);
}
