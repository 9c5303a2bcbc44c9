#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "appwidgets/resources.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings go to a private folder, never the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  initAppResources();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
