// What an installation holds: the program, its data files and the desktop
// entry (checked by desktop-file-validate); the installed program finds its
// data files from where it was installed.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const std::string kEntry = std::string(KESTREL_SOURCE_RESOURCES_DIR) + "/kestrel.desktop";

#define REQUIRE_VALIDATOR() \
  KESTREL_REQUIRE_TOOLS("command -v desktop-file-validate", "desktop-file-validate (desktop-file-utils)")

TEST(Install, DesktopEntryIsValid) {
  REQUIRE_VALIDATOR();
  auto [status, output] = testsupport::run("desktop-file-validate '" + kEntry + "' 2>&1");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "");
  QFile entry(QString::fromStdString(kEntry));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=kestrel %F\n")));
  for (const char* type : {"font/ttf;", "font/otf;", "font/collection;", "font/woff;", "application/x-font-type1;",
                           "application/vnd.ms-fontobject;"})
    EXPECT_TRUE(text.contains(QLatin1String(type))) << type;
}

TEST(Install, InstalledProgramFindsItsDataFiles) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString root = QFileInfo(prefix.path()).canonicalFilePath();
  auto [status, output] = testsupport::run("cmake --install '" KESTREL_BUILD_DIR "' --prefix '" +
                                           root.toStdString() + "' 2>&1");
  ASSERT_EQ(status, 0) << output;
  const QString program = root + QStringLiteral("/bin/kestrel");
  EXPECT_TRUE(QFileInfo(program).isExecutable());
  for (const char* file : {"share/kestrel/standard.nam", "share/kestrel/kpairs.txt", "share/applications/kestrel.desktop"})
    EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(file))) << file;
  // The scripts that made the data files and the manual's text stay out.
  const QStringList shared = QDir(root + QStringLiteral("/share/kestrel")).entryList(QDir::Files);
  for (const QString& name : shared)
    EXPECT_FALSE(name.endsWith(QStringLiteral(".py")) || name.endsWith(QStringLiteral(".md"))) << name.toStdString();

  // Started from there (offscreen, the note accepted before), it reads the
  // glyph names of that installation.
  QTemporaryDir config;
  ASSERT_TRUE(windowsupport::writeAcceptedNote(config.path()));
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  // The line is one of the start's information lines, off unless asked for.
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrel.app.info=true"));
  QProcess installed;
  installed.setProcessEnvironment(environment);
  installed.setProcessChannelMode(QProcess::MergedChannels);
  const QString expected = QStringLiteral("Glyph names read from ") + root + QStringLiteral("/share/kestrel/standard.nam");
  QString log;
  QEventLoop loop;
  QObject::connect(&installed, &QProcess::readyRead, &loop, [&] {
    log += QString::fromLocal8Bit(installed.readAll());
    if (log.contains(expected)) loop.quit();
  });
  QObject::connect(&installed, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&installed, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  // Only a guard against a hang.
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);
  installed.start(program, {});
  loop.exec();
  installed.kill();
  installed.waitForFinished();
  EXPECT_TRUE(log.contains(expected)) << log.toStdString();

  REQUIRE_VALIDATOR();
  auto [valid, said] = testsupport::run("desktop-file-validate '" + root.toStdString() +
                                        "/share/applications/kestrel.desktop' 2>&1");
  EXPECT_EQ(valid, 0) << said;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
