/*
 * Sets up the environment, the Qt application and the global name table, then runs the tests.
 */
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model/nametable.h"

int main(int argc, char** argv) {
  // QApplication reads this when constructed, so it must come first; a platform already set, such
  // as xcb, is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The "pdfFolder" setting goes to a private folder, never the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  // A QSettings built without arguments finds its store by these two names.
  QCoreApplication::setOrganizationName("Marwick");
  QCoreApplication::setApplicationName("Kestrel4");
  testing::InitGoogleTest(&argc, argv);
  std::ifstream names(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
  // If the file does not open, the tests still run, without these names loaded.
  if (names) ku::Nametable::global().load(names);
  return RUN_ALL_TESTS();
}
