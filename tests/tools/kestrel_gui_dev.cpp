// kestrel-gui-dev: a developer's driver of the Qt side (glyph images,
// widgets) without the main window, for tests and reviewers.
#include <QGuiApplication>

#include <cstring>
#include <iostream>

#include "gui_glyph.h"
#include "startup.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* help;
};

const Command kCommands[] = {
    {"glyph", runGuiGlyph,
     "glyph FONT GLYPHNAME --size PX -o FILE.png\n"
     "                       the glyph's image of the glyph image cache\n"},
};

int usage() {
  std::cerr << "usage: kestrel-gui-dev <command> [args]\n"
               "commands:\n"
               "  help                 this text\n";
  for (const Command& command : kCommands) std::cerr << "  " << command.help;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    usage();
    return 0;
  }
  // No display needed unless the caller chose a platform.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  // Heap, log on standard error and the shipped glyph-name list, as the
  // window has them.
  startUp();
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  std::cerr << "kestrel-gui-dev: unknown command '" << argv[1] << "'\n";
  return usage();
}
