/*
 * Checks how kuFontInfo turns a package's style and font into values read by field number. The
 * tests share one builder of a known package, pass its address to the constructor or to
 * loadFromPackage, and compare what value() returns. One object is reloaded with another package
 * and with null, and updatedValue signals are counted as fields are set. The label and group
 * tables are static, so they are checked without a loaded package.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "model/font.h"
#include "model/object.h"
#include "model/package.h"
#include "model/style.h"
#include "views/kufontinfo.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

ku::Package makePackage() {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Style::Names& n = style->names;
  n.family = "Brisk";
  n.style = "Bold Italic";
  n.legacyFamily = "Brisk Group";
  n.legacyStyle = "Bold Italic";
  n.postScriptName = "Brisk-BoldItalic";
  n.byKeyword["vendor_code"] = "KSTL";
  n.byKeyword["designer"] = "Ada \xc3\x9f";
  n.byKeyword["copyright"] = "(c) 2014";
  style->metrics.unitsPerEm = 2048;
  style->metrics.ascender = 1900;
  style->metrics.italicAngle = -12.5;
  // tm_year counts from 1900 and tm_mon from 0, so 114, 2 and 3 give 3 March 2014.
  font->created.tm_year = 114;
  font->created.tm_mon = 2;
  font->created.tm_mday = 3;
  font->created.tm_hour = 10;
  font->created.tm_min = 20;
  font->created.tm_sec = 30;
  return ku::Package(style.get(), font.get());
}

TEST(FontInfo, FieldsOfAPackage) {
  // The creation time is the model's calendar time, read as local time.
  qputenv("TZ", "UTC");
  // With UTC as the local zone, both comparisons of field 14 below come to 10:20:30 whatever the
  // machine's own zone.
  tzset();
  ku::Package package = makePackage();
  kuFontInfo info(&package);
  EXPECT_EQ(info.packageId(), package.id);
  EXPECT_EQ(info.value(0).toString(), "Brisk");
  EXPECT_EQ(info.value(7).toString(), "Brisk-BoldItalic");
  EXPECT_EQ(info.value(8).toString(), "Brisk Group");
  EXPECT_EQ(info.value(9).toString(), "Bold Italic");
  EXPECT_EQ(info.value(10).toString(), "KSTL");
  EXPECT_EQ(info.value(12).toString(), QString::fromUtf8("Ada \xc3\x9f"));
  EXPECT_EQ(info.value(15).toString(), "(c) 2014");
  EXPECT_EQ(info.value(19).toDouble(), 2048);
  EXPECT_EQ(info.value(22).toDouble(), 1900);
  EXPECT_EQ(info.value(31).toDouble(), -12.5);
  EXPECT_EQ(info.value(14).toDateTime(), QDateTime(QDate(2014, 3, 3), QTime(10, 20, 30)));
  EXPECT_EQ(info.value(14).toDateTime().toUTC(), QDateTime(QDate(2014, 3, 3), QTime(10, 20, 30), QTimeZone::utc()));
  // The version: the style's own without a version name; the licence
  // fields are there, empty, with no label and no group.
  EXPECT_EQ(info.value(18).toString(), "1.0");
  // An absent field would also read as an empty string, so contains() has to show that the entry
  // exists.
  EXPECT_TRUE(info.values().contains(20));
  EXPECT_TRUE(info.values().contains(21));
  EXPECT_EQ(info.value(20).toString(), "");
  EXPECT_FALSE(kuFontInfo::fieldLabels.contains(20));
  for (const QList<int>& fields : kuFontInfo::groupFields) EXPECT_FALSE(fields.contains(20));
  // The count includes fields the builder never set: they get an entry too.
  EXPECT_EQ(info.values().size(), 32);
}

TEST(FontInfo, Tables) {
  ku::Package none;
  none.font = nullptr;
  kuFontInfo info(nullptr);
  EXPECT_EQ(kuFontInfo::fieldLabels.value(5), "Other");
  EXPECT_EQ(kuFontInfo::groupTitles.value(3), "Other");
  EXPECT_EQ(kuFontInfo::fieldLabels.value(28), "xHeight");
  EXPECT_EQ(kuFontInfo::groupFields.value(2),
            QList<int>({19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
  EXPECT_EQ(kuFontInfo::groupFields.value(1).size(), 9);
  // Group 3 has a title but no field list; value(3) would return an empty list either way, so the
  // key itself is tested.
  EXPECT_FALSE(kuFontInfo::groupFields.contains(3));
}

TEST(FontInfo, NullPackageAndReload) {
  kuFontInfo info(nullptr);
  EXPECT_EQ(info.packageId(), 0u);
  EXPECT_TRUE(info.values().isEmpty());
  EXPECT_FALSE(info.value(0).isValid());
  ku::Package package = makePackage();
  info.loadFromPackage(&package);
  EXPECT_EQ(info.packageId(), package.id);
  ku::Package other = makePackage();
  other.style->names.family = "Other";
  info.loadFromPackage(&other);
  EXPECT_EQ(info.packageId(), other.id);
  EXPECT_EQ(info.value(0).toString(), "Other");
  // Loading null drops the earlier values and id, leaving the same state as construction from
  // null.
  info.loadFromPackage(nullptr);
  EXPECT_EQ(info.packageId(), 0u);
  EXPECT_TRUE(info.values().isEmpty());
}

TEST(FontInfo, SetValueSignalsRealChangesOnly) {
  ku::Package package = makePackage();
  kuFontInfo info(&package);
  QSignalSpy spy(&info, &kuFontInfo::updatedValue);
  // Both values equal what the load stored, so neither call may signal.
  info.setValue(0, QString("Brisk"));
  info.setValue(19, 2048.0);
  EXPECT_EQ(spy.count(), 0);
  info.setValue(0, QString("Swift"));
  info.setValue(18, QString("2.0"));
  // The assertion stops the test here on a wrong count, before spy.at(1) could read past the end.
  ASSERT_EQ(spy.count(), 2);
  // The signal carries the package id first and the field number second.
  EXPECT_EQ(spy.at(0).at(0).value<unsigned long>(), (unsigned long)package.id);
  EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
  EXPECT_EQ(spy.at(1).at(1).toInt(), 18);
  EXPECT_EQ(info.value(18).toString(), "2.0");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
