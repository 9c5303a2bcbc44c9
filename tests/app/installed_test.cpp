// Add Installed: a font picked in the installed-font picker becomes one
// target in one step, keeps the file behind it as its source and is read
// from there again once the package cache has let it go.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "model/font.h"
#include "testsupport.h"
#include "views/dlgopeninstalledfont.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST(InstalledFonts, PickedFontKeepsItsFileAndIsReadAgainAfterEviction) {
  KESTREL_REQUIRE_FONT(kDejaVuSansBold);
  windowsupport::freshSettings();
  MainWindow window;
  // Picks DejaVu Sans Bold in the picker once it is up, and accepts it.
  bool picked = false;
  QTimer picker;
  picker.setInterval(20);
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<DlgOpenInstalledFont*>(QApplication::activeModalWidget());
    if (!dialog) return;
    QListWidget* list = dialog->ui.listFonts;
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      if (item->data(Qt::UserRole).toString() == "DejaVu Sans" && item->data(Qt::UserRole + 1).toString() == "Bold") {
        item->setSelected(true);
        picked = true;
      }
    }
    if (picked)
      QTest::mouseClick(dialog->ui.buttonOK, Qt::LeftButton);
    else
      QTest::keyClick(dialog, Qt::Key_Escape);
  });
  picker.start();
  windowsupport::ModalCloser logs;
  window.actionAdd_System_Font->trigger();
  picker.stop();
  ASSERT_TRUE(picked);
  // The reading starts once the picker has gone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.undoStack.count() > 0 && !window.batchRunning(); }, 60000));

  ASSERT_EQ(window.model.size(), 1);
  EXPECT_EQ(window.undoStack.count(), 1);
  EXPECT_EQ(window.undoStack.undoText(), "Add Sources");
  CTargetItem* target = window.model.targetList[0];
  EXPECT_EQ(target->fullName, "DejaVu Sans Bold");
  const io::SourceRecord& record = target->source.record;
  EXPECT_EQ(QFileInfo(QString::fromStdString(record.path)).fileName(), "DejaVuSans-Bold.ttf") << record.path;
  EXPECT_EQ(record.faceIndex, 0);
  EXPECT_EQ(record.faceOffset, 0);
  EXPECT_EQ(record.kind, ku::Font::kSourceTrueType);
  const std::optional<ku::Package> first = target->package();
  ASSERT_TRUE(first);

  // Evicted: asking for the font reads that file again.
  windowsupport::CountingReader counter;
  QCache<unsigned, ku::Package>& cache = CTargetSource::packageCache();
  cache.setMaxCost(1);
  ASSERT_FALSE(cache.contains(target->source.packageId));
  const std::optional<ku::Package> again = target->package();
  cache.setMaxCost(CTargetSource::kCacheMaxCost);
  EXPECT_EQ(counter.reads, 1);
  ASSERT_TRUE(again);
  EXPECT_NE(again->font.get(), first->font.get());
  EXPECT_EQ(again->font->glyphs.size(), first->font->glyphs.size());
  EXPECT_EQ(again->style->names.postScriptName, "DejaVuSans-Bold");
}

TEST(InstalledFonts, FilesGoThroughTheLoaderAndEachItemIsLoggedAlone) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
  windowsupport::freshSettings();
  MainWindow window;
  windowsupport::ModalCloser closer;
  EXPECT_FALSE(window.addInstalledFontFiles({}));
  EXPECT_FALSE(window.addInstalledFonts({}));
  EXPECT_EQ(window.undoStack.count(), 0);
  EXPECT_TRUE(window.addInstalledFontFiles({QStringLiteral("/nonexistent/Gone.otf"),
                                            QString::fromUtf8(testsupport::fonts::kCantarell)}));
  EXPECT_EQ(window.model.size(), 1);
  EXPECT_EQ(window.undoStack.count(), 1);
  ASSERT_EQ(closer.logs.size(), 1);
  EXPECT_TRUE(closer.logs[0].contains(QStringLiteral("Gone.otf"))) << closer.logs[0].toStdString();
}

// A named instance of an installed variable font away from its default
// position would come in as the default instance under another name: it is
// refused with a line saying why. The default instance is read. The picker
// hands over what fontconfig has under a family and style, and where Inter's
// static family is installed beside the variable one "Inter Black" is a
// static file: the instances are taken from the variable file itself, in a
// run of this program whose fontconfig sees that file alone.
TEST(InstalledFonts, VariableInstancesOtherThanTheDefaultAreRefusedInWords) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kInterVariable);
  if (!qEnvironmentVariableIsSet("KESTREL_VARIABLE_FONT_ALONE")) {
    // This run's configuration with every font refused but the variable
    // file, where it is installed: fontconfig lists its faces and instances
    // as it does for the whole system. (A copy of the file in a folder of
    // its own was not enough: for some folders the toolkit then listed no
    // "Regular" for Inter.)
    const QString own = qEnvironmentVariableIsSet("FONTCONFIG_FILE") ? qEnvironmentVariable("FONTCONFIG_FILE")
                                                                      : QStringLiteral("/etc/fonts/fonts.conf");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile conf(folder.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              "<include>%1</include>\n<selectfont>\n"
                              "<acceptfont><pattern><patelt name=\"file\"><string>%2</string></patelt></pattern></acceptfont>\n"
                              "<rejectfont><pattern></pattern></rejectfont>\n"
                              "</selectfont>\n</fontconfig>\n")
                   .arg(own, QString::fromUtf8(testsupport::fonts::kInterVariable))
                   .toUtf8());
    conf.close();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const auto [status, output] = testsupport::run(
        "KESTREL_VARIABLE_FONT_ALONE=1 FONTCONFIG_FILE='" + conf.fileName().toStdString() + "' '" +
        QCoreApplication::applicationFilePath().toStdString() + "' --gtest_filter=" + name + " 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[       OK ] " + name), std::string::npos) << output;
    return;
  }
  windowsupport::freshSettings();
  MainWindow window;
  struct Case {
    const char* style;
    const char* refusal;  // empty: read
  };
  const Case cases[] = {
      {"Black", "Error: the installed font Inter Black is not read: it is the instance wght=900"},
      {"Thin", "Error: the installed font Inter Thin is not read: it is the instance wght=100"},
      {"Regular", ""},
  };
  QList<QFont> fonts;
  for (const Case& c : cases) {
    ASSERT_TRUE(QFontDatabase::styles(QStringLiteral("Inter")).contains(QLatin1String(c.style))) << c.style;
    // What the picker hands over for a row.
    fonts.append(QFontDatabase::font(QStringLiteral("Inter"), QLatin1String(c.style), 24));
  }
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(window.addInstalledFonts(fonts));
  ASSERT_EQ(window.model.size(), 1);
  EXPECT_TRUE(window.model.targetList[0]->fullName.startsWith(QLatin1String("Inter"))) << window.model.targetList[0]->fullName.toStdString();
  ASSERT_EQ(closer.logs.size(), 1);
  const QString log = closer.logs[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    if (*c.refusal) {
      EXPECT_TRUE(log.contains(QLatin1String(c.refusal))) << log.toStdString();
      EXPECT_TRUE(log.contains(QLatin1String("read only as its default instance (wght=400"))) << log.toStdString();
    } else {
      EXPECT_FALSE(log.contains(QStringLiteral("Inter %1 is not read").arg(QLatin1String(c.style))))
          << log.toStdString();
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
