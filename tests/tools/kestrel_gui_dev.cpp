// kestrel-gui-dev: a developer's driver of the Qt side (glyph images, the
// shell's widgets) without the main window, for tests and reviewers. It
// starts like the application (startUp(), the compiled-in images) on the
// offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>

#include <cstring>
#include <iostream>

#include "appwidgets/resources.h"
#include "grab_widgets.h"
#include "gui_dialog.h"
#include "gui_glyph.h"
#include "gui_glyphmap.h"
#include "gui_picker.h"
#include "gui_list.h"
#include "gui_preview.h"
#include "gui_records.h"
#include "gui_searches.h"
#include "list_images.h"
#include "startup.h"

namespace {

// One row of the command table. Both the help text and the dispatch in main() read it, so a new
// command needs just a new row and the header that declares its function.
struct Command {
  // Compared whole with argv[1], so list and list-speed do not clash and an abbreviation is not
  // accepted.
  const char* name;
  // Called with the arguments after the command's name, the first one at index 0; the result
  // becomes the exit status of the program.
  int (*run)(int argc, char** argv);
  // Starts with the command's name without an indent, because usage() puts two spaces before it.
  // Further lines bring their own indent, and the text must end in \n or the next entry would run
  // on in the same line.
  const char* help;
};

// The order of the rows is the order of the help text. It does not affect which command runs as
// long as the names differ.
const Command kCommands[] = {
    {"glyph", runGuiGlyph,
     "glyph FONT GLYPHNAME --size PX -o FILE.png\n"
     "                       the glyph's image of the glyph image cache\n"},
    {"widgets", runGrabWidgets,
     "widgets -o DIR [--zoom Z]\n"
     "                       builds the tool bar, the preferences, log, note and About\n"
     "                       dialogs, zooms them by Z (default 1) and writes each as\n"
     "                       DIR/toolbar.png, preferences.png, log.png, note.png, about.png\n"
     "                       (and progress.png, more.png: the overlay and the text viewer)\n"},
    {"records", runGuiRecords,
     "records FONT TEXT [--size PX] [--mode 0|1|2] [--width W] [--features LIST]\n"
     "                       [--language TAG] [--no-tables]\n"
     "                       lays TEXT out in a paragraph block (mode 0 unwrapped, 1 wrapped\n"
     "                       at W, 2 grid; size default: units per em) and prints every glyph\n"
     "                       record (symbol, glyph index, x, y, advance, pen advance, line,\n"
     "                       shaped run, cluster size), every symbol's attributes 0 and 1\n"
     "                       and every line\n"},
    {"render", runGuiRender,
     "render FONT... --text T [--size PX] [--width W] [--color C] [--mode 0|1|2]\n"
     "                       -o FILE.png|.pdf|.svg\n"
     "                       paints a preview widget with the fonts (one copy of the text\n"
     "                       per font): a PNG on white, or its PDF or SVG export\n"},
    {"sample", runGuiSample,
     "sample FONT -o FILE.png [--zoom Z] [--also Z2 FILE2.png]...\n"
     "                       the target's icon and list sample pictures at UI zoom Z,\n"
     "                       as FILE-icon.png and FILE-list.png (each --also once more)\n"},
    {"searches", runGuiSearches,
     "searches FONT TEXT   the glyph searches offered for TEXT, in order, with the count of\n"
     "                       glyphs fitting each\n"},
    {"glyphmap", runGuiGlyphMap,
     "glyphmap FONT [--size PT] [--search TEXT --choose N] [--cells] -o FILE.png|.pdf\n"
     "                       the glyph map window showing FONT at PT points (default 36),\n"
     "                       with TEXT typed into its filter and the N-th offered search\n"
     "                       chosen; prints the offers, status, glyph count and PDF name;\n"
     "                       writes the window as PNG or the map's PDF export\n"},
    {"picker", runGuiPicker,
     "picker [--filter TEXT] [--writing-system N] [--read 'FAMILY STYLE']... [-o FILE.png]\n"
     "                       the installed-font picker: every row with its shown flag after\n"
     "                       the filter; the named rows read through their sfnt tables\n"},
    {"list", runGuiList,
     "list FONT... [--mode icon|list] [--sort style|group] [--width W] [--zoom Z]\n"
     "                       -o FILE.png|.svg [--also icon|list FILE.png|.svg]...\n"
     "                       reads the fonts into a conversion model as the window adds them\n"
     "                       and writes the conversion list view, as tall as its content\n"
     "                       (each --also once more, in its mode)\n"},
    {"list-speed", runGuiListSpeed,
     "list-speed [N] [--mode icon|list]\n"
     "                       times rebuilding, painting and hit-testing a list of N targets\n"},
    {"dialog", runGuiDialog,
     "dialog KIND FONT... [--zoom Z] -o FILE.png [options]\n"
     "                       builds one effect dialog (overlay, blur, warning) on targets of\n"
     "                       the fonts and writes its grab; 'dialog KIND' alone lists the options\n"},
    {"images", runListImages,
     "images               every compiled-in image with its size; fails when one does not load\n"},
};

// Returns 2 for callers that end on a wrong call; the help branch of main() ignores the value and
// returns 0.
int usage() {
  std::cerr << "usage: kestrel-gui-dev <command> [args]\n"
               "commands:\n"
               "  help                 this text\n";
  // The loop adds an indent to the first line of each entry only, which puts the names in the same
  // column as the word help above.
  for (const Command& command : kCommands) std::cerr << "  " << command.help;
  return 2;
}

}  // namespace

// The order of the steps matters. QApplication picks its platform plugin while it is constructed,
// so QT_QPA_PLATFORM has to be set before. It also keeps a reference to the argument count it is
// given, so qtArgc is declared ahead of `app` and outlives it. The original argc stays untouched
// for the dispatch at the end.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Answered before any Qt object exists, so the help text works even where the chosen platform
  // plugin cannot start.
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    usage();
    return 0;
  }
  // No display needed unless the caller chose a platform.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name: the subcommands' options are their own.
  int qtArgc = 1;
  // Widgets need a QApplication; it serves the image commands as well.
  QApplication app(qtArgc, argv);
  // Heap, log on standard error and the shipped glyph-name list, as the
  // window has them.
  startUp();
  // Qt derives the default place of QSettings from the organization and application names, so they
  // are set before a command can create such an object.
  QCoreApplication::setOrganizationName("Marwick");
  QCoreApplication::setApplicationName("Kestrel4");
  QCoreApplication::setApplicationVersion("4.0.1");
  // Comes ahead of the loop because a matching command returns straight out of main(), and nothing
  // placed after the loop would run for it.
  initAppResources();
  // The first row with the typed name runs while `app` is still alive, since `app` is a local of
  // main() and is destroyed only after the command has returned its status.
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  // An unknown name is noticed only here, after Qt and the engine have started; it then gets the
  // full list and status 2.
  std::cerr << "kestrel-gui-dev: unknown command '" << argv[1] << "'\n";
  return usage();
}
