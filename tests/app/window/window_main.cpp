#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "app/kestrelapplication.h"
#include "model/heap.h"
#include "outline/blendshapes.h"
#include "windowsupport.h"

int main(int argc, char** argv) {
  // Every run gets a private session bus on which nothing can be activated:
  // the desktop links are tested against a fake file manager there, and no
  // test reaches the user's own desktop. Without dbus-run-session the suite
  // runs as it is and the bus tests skip.
  if (!std::getenv("KESTREL_TEST_BUS")) {
    setenv("KESTREL_TEST_BUS", "tried", 1);
    static char runner[] = "dbus-run-session";
    static char config[] = "--config-file=" KESTREL_WINDOW_TESTS_DIR "/session-bus.conf";
    static char separator[] = "--";
    static char env[] = "env";
    static char marker[] = "KESTREL_TEST_BUS=private";
    std::vector<char*> args{runner, config, separator, env, marker};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(runner, args.data());
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The settings go to a private folder, never the user's own; the first-run
  // note was accepted there before.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QDir(config.path()).mkpath(QStringLiteral("Marwick"));
  QFile conf(config.path() + QStringLiteral("/Marwick/Kestrel4.conf"));
  if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\nnoteAccepted=1\n");
  conf.close();
  // The suite runs as a user with a decimal comma would: the application
  // must give the engine its decimal point back (checked by Startup tests).
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) qputenv("LC_ALL", "de_DE.UTF-8");
  std::setlocale(LC_ALL, "C");

  ku::prepareHeap();
  outline::registerBlendShapes();
  // The real application object, with its window; Qt sees no test options
  // (they would be read as fonts).
  int qtArgc = 1;
  KestrelApplication app(qtArgc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
