#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/kestrelapplication.h"
#include "model/heap.h"
#include "outline/blendshapes.h"
#include "windowsupport.h"

namespace {

pid_t busDaemon = -1;

// Starts a session bus of this run's own, on which nothing can be activated,
// and points the environment at it: the desktop links are tested against a
// fake file manager there, and no test reaches the user's own desktop. The
// daemon is a child that ends with this process, even when it aborts. (The
// suite starts it itself instead of running under dbus-run-session: starting
// this program a second time costs more than most of its tests.) False
// without dbus-daemon: the suite runs as it is and the bus tests skip.
bool startPrivateBus() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    char printAddress[40];
    std::snprintf(printAddress, sizeof printAddress, "--print-address=%d", fds[1]);
    execlp("dbus-daemon", "dbus-daemon", "--config-file=" KESTREL_WINDOW_TESTS_DIR "/session-bus.conf",
           "--nofork", printAddress, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string address;
  char c;
  for (;;) {
    const ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    address += c;
  }
  close(fds[0]);
  if (address.empty()) {
    waitpid(pid, nullptr, 0);
    return false;
  }
  busDaemon = pid;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return true;
}

void stopPrivateBus() {
  if (busDaemon <= 0) return;
  kill(busDaemon, SIGTERM);
  waitpid(busDaemon, nullptr, 0);
  busDaemon = -1;
}

}  // namespace

int main(int argc, char** argv) {
  // KESTREL_TEST_BUS tells the bus tests whether the bus is the private one.
  if (!std::getenv("KESTREL_TEST_BUS")) setenv("KESTREL_TEST_BUS", startPrivateBus() ? "private" : "none", 1);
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
  const int result = RUN_ALL_TESTS();
  stopPrivateBus();
  return result;
}
