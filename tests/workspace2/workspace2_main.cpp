#include <QGuiApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model/nametable.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // Symbols name glyphs through the shipped name list, as the application does.
  std::ifstream names(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
  if (names) ku::Nametable::global().load(names);
  return RUN_ALL_TESTS();
}
