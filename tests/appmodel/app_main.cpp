/*
 * Runs the linked GoogleTest cases under a QGuiApplication. The environment is set before that
 * object is built, because Qt picks its platform plugin then, and the global name table is loaded,
 * if its file opens, ahead of the tests.
 */
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model/nametable.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings the sample pictures read go to a private folder, never the
  // user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Marwick");
  QCoreApplication::setApplicationName("Kestrel4");
  std::ifstream names(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
  if (names) ku::Nametable::global().load(names);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
