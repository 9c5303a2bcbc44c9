#include "appmodel/sourcewalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

bool touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A tree whose links lead back into it: a folder's link to itself, links to
// its parent and to the root, a second name for one of its files, a link
// that leads nowhere and two links that lead to each other.
class SourceWalkTree : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Canonical, as the walk gives its paths.
    root = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(root + "/a/deep"));
    ASSERT_TRUE(QDir().mkpath(root + "/b"));
    ASSERT_TRUE(touch(root + "/a/One.ttf"));
    ASSERT_TRUE(touch(root + "/a/deep/Two.otf"));
    ASSERT_TRUE(touch(root + "/b/Three.pfb"));
    ASSERT_TRUE(QDir().mkpath(root + "/b/Font.ufo"));
    ASSERT_TRUE(touch(root + "/b/Font.ufo/metainfo.plist"));
    ASSERT_TRUE(touch(root + "/b/.Hidden.ttf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("."), root + "/a/self"));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), root + "/a/deep/up"));
    ASSERT_TRUE(QFile::link(root, root + "/b/root"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../a/One.ttf"), root + "/b/Again.ttf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing"), root + "/b/dangling"));
    ASSERT_TRUE(QFile::link(QStringLiteral("ping"), root + "/b/pong"));
    ASSERT_TRUE(QFile::link(QStringLiteral("pong"), root + "/b/ping"));
  }

  QTemporaryDir dir;
  QString root;
};

TEST_F(SourceWalkTree, EveryRealFileOnceAndEveryLinkBackSkipped) {
  const QStringList fonts{root + "/a/One.ttf", root + "/a/deep/Two.otf", root + "/b/Three.pfb", root + "/b/Font.ufo"};
  // The root given once, twice, and beside one of its own folders: the same
  // files each time.
  const QList<QStringList> givens{{root}, {root, root}, {root + "/a", root}};
  for (const QStringList& given : givens) {
    SCOPED_TRACE(given.join(' ').toStdString());
    const SourceWalk walk = walkSources(given);
    QStringList files = walk.files;
    files.sort();
    QStringList expected = fonts;
    expected.sort();
    EXPECT_EQ(files, expected);

    QSet<QString> skipped;
    for (const SourceWalk::Link& link : walk.skippedLinks) skipped.insert(link.path + " -> " + link.target);
    for (const QString& link : {root + "/a/self -> " + root + "/a", root + "/a/deep/up -> " + root + "/a",
                                root + "/b/root -> " + root})
      EXPECT_TRUE(skipped.contains(link)) << link.toStdString();
    // The file's second name is skipped when it is met second; either way
    // nothing else is.
    EXPECT_LE(skipped.size(), 4);
  }
}

// A second name of a file (a hard link) is read once, under the name met
// first, and the other is named as skipped; the same path given twice is
// no second name.
TEST_F(SourceWalkTree, ASecondNameOfAFileIsSkippedAndNamed) {
  ASSERT_TRUE(QDir().mkpath(root + "/c") && QDir().mkpath(root + "/d"));
  const QString file = root + "/c/Four.ttf";
  const QString hard = root + "/d/Hard.ttf";
  ASSERT_TRUE(touch(file));
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  for (const QStringList& given : {QStringList{root + "/c", root + "/d"}, QStringList{root + "/d", root + "/c"}}) {
    SCOPED_TRACE(given.join(' ').toStdString());
    const SourceWalk walk = walkSources(given);
    const QString first = given[0] == root + "/c" ? file : hard;
    const QString second = first == hard ? file : hard;
    EXPECT_EQ(walk.files, QStringList{first});
    ASSERT_EQ(walk.skippedLinks.size(), 1);
    EXPECT_FALSE(walk.skippedLinks[0].symbolic);
    EXPECT_EQ(walk.skippedLinks[0].path, second);
    EXPECT_EQ(walk.skippedLinks[0].target, first);
  }
  // The same file given twice is no second name.
  EXPECT_TRUE(walkSources({file, root + "/c"}).skippedLinks.isEmpty());
}

TEST_F(SourceWalkTree, PathsThatNameNothingAreKeptForTheReader) {
  const QString missing = root + "/missing.ttf";
  const SourceWalk walk = walkSources({missing, root + "/a/deep/Two.otf"});
  EXPECT_EQ(walk.files, (QStringList{missing, root + "/a/deep/Two.otf"}));
  EXPECT_TRUE(walk.skippedLinks.isEmpty());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
