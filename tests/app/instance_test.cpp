// One program per user: a second start hands its paths to the running one
// over a local socket that only its owner can reach; the running one reads
// only absolute local paths; a socket left by a program that ended is taken
// over.

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/kestrelapplication.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const QString kDejaVuFolder = QStringLiteral("/usr/share/fonts/truetype/dejavu");

KestrelApplication* app() { return static_cast<KestrelApplication*>(QCoreApplication::instance()); }

// Starts the program as a second process and keeps this process's event
// loop running (the running program answers from it) until that one ends.
// Its exit code; -1 when it crashed or did not end.
int startSecond(const QStringList& arguments, const QString& folder, QString* output = nullptr) {
  QProcess second;
  second.setProgram(QStringLiteral(KESTREL_PATH));
  second.setArguments(arguments);
  second.setWorkingDirectory(folder);
  second.setProcessChannelMode(QProcess::MergedChannels);
  QEventLoop loop;
  QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&second, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  // Only a guard against a hang, not a measure of speed.
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);
  second.start();
  loop.exec();
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished();
    return -1;
  }
  if (output) *output = QString::fromLocal8Bit(second.readAll());
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

TEST(SingleInstance, SecondStartHandsItsFontToTheFirst) {
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  MainWindow* window = app()->window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(app()->instance(), nullptr);
  const int steps = window->undoStack.count();
  const int size = window->model.size();
  windowsupport::ModalCloser closer;
  // A relative path, as typed in that folder.
  QString output;
  EXPECT_EQ(startSecond({QStringLiteral("DejaVuSerif.ttf")}, kDejaVuFolder, &output), 0) << output.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->undoStack.count() > steps; }, 60000));
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoStack.undoText(), "Add Sources");
  ASSERT_EQ(window->model.size(), size + 1);
  bool serif = false;
  for (const CTargetItem* target : window->model.targetList) serif |= target->fullName == "DejaVu Serif";
  EXPECT_TRUE(serif);
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
}

// A file manager's Open of several files starts the program once with all
// of them: they are one batch, with one banner and one undo step.
TEST(SingleInstance, FilesOfOneSecondStartAreOneBatch) {
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
  MainWindow* window = app()->window();
  ASSERT_NE(window, nullptr);
  const int steps = window->undoStack.count();
  const int size = window->model.size();
  windowsupport::ModalCloser closer;
  EXPECT_EQ(startSecond({QStringLiteral("DejaVuSansMono-Bold.ttf"), QStringLiteral("DejaVuSerif-Bold.ttf")},
                        kDejaVuFolder),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->model.size() == size + 2 && !window->batchRunning(); }, 60000));
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_TRUE(window->labelInfo->text().startsWith(QStringLiteral("2 fonts added"))) << window->labelInfo->text().toStdString();
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
}

TEST(SingleInstance, SecondStartWithoutPathsOnlyRaisesTheFirst) {
  MainWindow* window = app()->window();
  ASSERT_NE(window, nullptr);
  window->showMinimized();
  QCoreApplication::processEvents();
  const int steps = window->undoStack.count();
  EXPECT_EQ(startSecond({}, QDir::tempPath()), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->undoStack.count(), steps);
}

// Opening a listed font again from outside (the platform's open-file event,
// or a second start of the program with the file) lists a copy of it: the
// copy goes to a numbered styling group, and the listed Regular keeps its
// slot rather than move to the bold one (Convert then wrote it as Bold at
// weight 400). Opened a third time, the new copy's group and style take
// one number (they crossed: "Liberation Serif 2" held "Regular 3").
TEST(SingleInstance, AFontOpenedAgainFromOutsideLeavesTheListedRegularItsSlot) {
  const QString folder = QStringLiteral("/usr/share/fonts/truetype/liberation2");
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
  KESTREL_REQUIRE_FONT("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  MainWindow* window = app()->window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(app()->instance(), nullptr);
  windowsupport::ModalCloser closer;
  const struct {
    const char* road;
    const char* file;
    const char* family;
    std::function<void(const QString&)> open;
  } roads[] = {
      {"open-file event", "LiberationSerif-Regular.ttf", "Liberation Serif",
       [](const QString& path) {
         QFileOpenEvent event(path);
         QCoreApplication::sendEvent(app(), &event);
       }},
      {"second start", "LiberationSans-Regular.ttf", "Liberation Sans",
       [&](const QString& path) { EXPECT_EQ(startSecond({path}, folder), 0); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    const QString path = folder + QLatin1Char('/') + QLatin1String(road.file);
    auto listed = [&] {
      QList<const CTargetItem*> found;
      for (const CTargetItem* target : window->model.targetList)
        if (QString::fromStdString(target->source.record.path) == path) found.append(target);
      return found;
    };
    ASSERT_TRUE(listed().isEmpty());
    for (int time = 0; time < 3; ++time) {
      const int steps = window->undoStack.count();
      road.open(path);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->undoStack.count() > steps; }, 60000));
    }
    const QList<const CTargetItem*> targets = listed();
    ASSERT_EQ(targets.size(), 3);
    QStringList groups;
    const QString family = QLatin1String(road.family);
    for (const CTargetItem* target : targets) {
      EXPECT_EQ(target->slv, 0) << target->sgn.toStdString();
      groups.append(target->sgn);
      // A copy's group and style carry one number ("Regular 3" in group 3).
      const QString number = target->sgn.mid(family.size());
      EXPECT_EQ(target->tsn, QStringLiteral("Regular") + number) << target->sgn.toStdString();
    }
    groups.sort();
    EXPECT_EQ(groups, (QStringList{family, family + QStringLiteral(" 2"), family + QStringLiteral(" 3")}));
  }
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
}

// Sends a raw message to the running program; its one-byte reply, or 0
// when it closed the connection without one.
char sendMessage(const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(app()->instance()->fullServerName());
  if (!QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 10000)) return 0;
  socket.write(message);
  (void)QTest::qWaitFor([&] { return socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState; },
                  10000);
  char reply = 0;
  socket.getChar(&reply);
  return reply;
}

TEST(SingleInstance, OnlyAbsoluteLocalPathsAreRead) {
  MainWindow* window = app()->window();
  ASSERT_NE(window, nullptr);
  const int steps = window->undoStack.count();
  QSignalSpy requests(app()->instance(), &SingleInstance::openRequested);
  const QString font = kDejaVuFolder + QStringLiteral("/DejaVuSans.ttf");
  EXPECT_EQ(sendMessage(SingleInstance::encodeMessage(
                {QStringLiteral("http://127.0.0.1:9/DejaVuSans.ttf"), QStringLiteral("file://") + font,
                 QStringLiteral("DejaVuSans.ttf"), QStringLiteral("../dejavu/DejaVuSans.ttf"),
                 QStringLiteral("/dev/null"), QStringLiteral("/nonexistent/DejaVuSans.ttf")})),
            SingleInstance::kAcknowledged);
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 10000));
  EXPECT_TRUE(requests[0][0].toStringList().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->undoStack.count(), steps);

  // Malformed or oversized: no reply, nothing asked.
  QByteArray huge = SingleInstance::encodeMessage({});
  huge[0] = char(0x7F);
  for (const QByteArray& bad : {QByteArray("\0\0\0\x05hello", 9), huge})
    EXPECT_EQ(sendMessage(bad), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(requests.count(), 1);
}

TEST(SingleInstance, PathsAndMessages) {
  QTemporaryDir dir;
  const QString folder = QFileInfo(dir.path()).canonicalFilePath();
  QFile(folder + QStringLiteral("/a.ttf")).open(QIODevice::WriteOnly);
  // What the first program takes.
  const QStringList accepted = SingleInstance::acceptedPaths(
      {folder + QStringLiteral("/a.ttf"), folder, QStringLiteral("a.ttf"), QStringLiteral("file://") + folder,
       QStringLiteral("/dev/null"), folder + QStringLiteral("/b.ttf")});
  EXPECT_EQ(accepted, (QStringList{folder + QStringLiteral("/a.ttf"), folder}));

  // What a second start sends for its arguments.
  const QString current = QDir::currentPath();
  EXPECT_EQ(SingleInstance::absoluteArguments({QStringLiteral("a.ttf"), QStringLiteral("file:///x/b.ttf"),
                                               QStringLiteral("https://example.org/c.ttf"), QStringLiteral("/d.ttf")}),
            (QStringList{current + QStringLiteral("/a.ttf"), QStringLiteral("/x/b.ttf"),
                         QStringLiteral("https://example.org/c.ttf"), QStringLiteral("/d.ttf")}));

  // Messages: whole ones decode to their paths, in order; a cut or altered
  // one is refused.
  const QStringList paths{QStringLiteral("/a b/ç.ttf"), QString(), QStringLiteral("/x")};
  const QByteArray message = SingleInstance::encodeMessage(paths);
  QStringList decoded;
  ASSERT_TRUE(SingleInstance::decodeMessage(message, decoded));
  EXPECT_EQ(decoded, paths);
  ASSERT_TRUE(SingleInstance::decodeMessage(SingleInstance::encodeMessage({}), decoded));
  EXPECT_TRUE(decoded.isEmpty());
  QByteArray otherMagic = message;
  otherMagic[5] = 'X';
  for (const QByteArray& bad : {message.left(message.size() - 1), message + "x", otherMagic, QByteArray("\0\0", 2)})
    EXPECT_FALSE(SingleInstance::decodeMessage(bad, decoded)) << bad.toHex().toStdString();
}

TEST(SingleInstance, SocketIsTheOwnersAlone) {
  ASSERT_NE(app()->instance(), nullptr);
  const QString name = app()->instance()->fullServerName();
  ASSERT_FALSE(name.isEmpty());
  EXPECT_EQ(name, SingleInstance::defaultServerName());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0) << name.toStdString();
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
  // The name follows the settings folder.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", saved + "-other");
  EXPECT_NE(SingleInstance::defaultServerName(), name);
  qputenv("XDG_CONFIG_HOME", saved);
  EXPECT_EQ(SingleInstance::defaultServerName(), name);
}

// A socket file that a program left behind when it ended: bound, never
// listened on, its descriptor closed.
bool leaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.size() >= qsizetype(sizeof(address.sun_path))) return false;
  std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound && QFileInfo::exists(path);
}

TEST(SingleInstance, StaleSocketIsTakenOverALiveOneIsNot) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("s"));
  ASSERT_TRUE(leaveStaleSocket(name));
  EXPECT_FALSE(SingleInstance::handOver(name, {}, 2000));

  SingleInstance first;
  ASSERT_TRUE(first.listen(name));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
  // It answers.
  QSignalSpy requests(&first, &SingleInstance::openRequested);
  QLocalSocket socket;
  socket.connectToServer(name);
  ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 10000));
  socket.write(SingleInstance::encodeMessage({dir.path()}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 10000));
  EXPECT_EQ(requests[0][0].toStringList(), QStringList{dir.path()});

  // A second program does not take a socket that answers.
  SingleInstance second;
  EXPECT_FALSE(second.listen(name));
  EXPECT_TRUE(QFileInfo::exists(name));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
