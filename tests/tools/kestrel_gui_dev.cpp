// kestrel-gui-dev: the GUI-side counterpart of kestrel-dev, a developer's
// driver of the widgets, not a user feature. It starts like the application
// (startUp(), the compiled-in images) on the offscreen platform unless
// QT_QPA_PLATFORM names another.
#include <QApplication>

#include <cstring>
#include <iostream>

#include "app/widgets/resources.h"
#include "grab_widgets.h"
#include "list_images.h"
#include "startup.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* help;
};

const Command kCommands[] = {
    {"widgets", runGrabWidgets,
     "widgets -o DIR [--zoom Z]\n"
     "                       builds the tool bar, the preferences, log, note and About\n"
     "                       dialogs, zooms them by Z (default 1) and writes each as\n"
     "                       DIR/toolbar.png, preferences.png, log.png, note.png, about.png\n"
     "                       (and progress.png, more.png: the overlay and the text viewer)\n"},
    {"images", runListImages,
     "images               every compiled-in image with its size; fails when one does not load\n"},
};

int usage() {
  std::cerr << "usage: kestrel-gui-dev <command> [args]\ncommands:\n  help                 this text\n";
  for (const Command& c : kCommands) std::cerr << "  " << c.help;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    usage();
    return 0;
  }
  // No display needed unless the caller chose a platform.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name: the subcommands' options are their own.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // Heap, log on standard error and the shipped glyph-name list, as the
  // window has them.
  startUp();
  QCoreApplication::setOrganizationName("Marwick");
  QCoreApplication::setApplicationName("Kestrel4");
  QCoreApplication::setApplicationVersion("4.0.1");
  initAppResources();
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  std::cerr << "kestrel-gui-dev: unknown command '" << argv[1] << "'\n";
  return usage();
}
