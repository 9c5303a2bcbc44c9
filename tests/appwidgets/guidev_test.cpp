/*
 * Runs the executable at KESTREL_GUI_DEV_PATH as a child process and judges it from outside, by
 * its exit code, its standard output and the PNG files it leaves in a temporary folder. The tests
 * go through guiDev, which waits for the process to end before anything is checked.
 */
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The code stays -1 unless the process exits normally, so a failed start, a timeout after 60 s or
// a crash can't pass for the expected 0 or 2.
struct ToolRun {
  int code = -1;
  QString out;
};

ToolRun guiDev(const QStringList& args) {
  QProcess p;
  p.start(KESTREL_GUI_DEV_PATH, args);
  ToolRun r;
  if (!p.waitForFinished(60000)) return r;
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  return r;
}

TEST(KestrelGuiDev, WidgetsWritesFiveZoomedGrabsWithInk) {
  QTemporaryDir dir;
  ToolRun r = guiDev({"widgets", "-o", dir.path(), "--zoom", "1.25"});
  ASSERT_EQ(r.code, 0) << r.out.toStdString();
  const struct {
    const char* name;
    QSize size;
  } cases[] = {
      // The forms' sizes at 1.25, rounded; the About box is never zoomed.
      // The note grows to show its whole text.
      {"toolbar.png", {1156, 73}}, {"preferences.png", {755, 806}}, {"log.png", {750, 375}},
      {"note.png", {761, 510}},    {"about.png", {660, 419}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(dir.filePath(c.name));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    QSet<QRgb> colours;
    int dark = 0;
    // Every second pixel in both directions is sampled, so the two thresholds below apply to about
    // a quarter of the image.
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) {
        QRgb p = image.pixel(x, y);
        colours.insert(p);
        if (qAlpha(p) > 200 && qGray(p) < 100) ++dark;
      }
    EXPECT_GT(colours.size(), 20);  // text and artwork, not a blank window
    EXPECT_GT(dark, 50);
  }
}

TEST(KestrelGuiDev, EveryNamedImageLoads) {
  ToolRun r = guiDev({"images"});
  ASSERT_EQ(r.code, 0) << r.out.toStdString();
  for (const char* n : widgetsupport::kImageNames) {
    SCOPED_TRACE(n);
    // The space after the name keeps a longer name that merely begins with this one from matching.
    EXPECT_TRUE(r.out.contains(QString(":/images/") + n + " ")) << r.out.toStdString();
  }
}

TEST(KestrelGuiDev, BadArgumentsAreRefused) {
  EXPECT_EQ(guiDev({"widgets"}).code, 2);
  EXPECT_EQ(guiDev({"widgets", "-o", "/tmp", "--zoom", "x"}).code, 2);
  EXPECT_EQ(guiDev({"no-such-command"}).code, 2);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
