#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "appwidgets/resources.h"
#include "widgetsupport.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The settings the dialogs read and write go to a private folder, never
  // to the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Marwick");
  QCoreApplication::setApplicationName("Kestrel4");
  initAppResources();
  int id = QFontDatabase::addApplicationFont(widgetsupport::pinnedFontPath());
  if (id >= 0) {
    QFont font = QApplication::font();
    font.setFamily(QFontDatabase::applicationFontFamilies(id).value(0));
    QApplication::setFont(font);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
