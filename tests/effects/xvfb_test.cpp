// The colour widgets and dialogs on an X server (Xvfb): the eyedropper
// picking a pixel that xdotool clicks and cancelling over the root window,
// and screenshots of the overlay dialog with its colour popup open, the blur
// dialog, the blur warning and the blend dialog, checked by their structure and kept in
// xvfb-artefacts/ beside the suite.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

#include "effects/eyedropper.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr char kChildVariable[] = "KESTREL_EYEDROPPER_CHILD";
// xkbcommon's keymap reading trips ASan's strict string checks. No session
// bus: the connection the xcb platform theme opens to one is never freed,
// and matching that leak to its suppression has the sanitizer read the
// program's debug information at exit, about a second of CPU per run.
constexpr char kXvfb[] =
    "'" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x800x24 -- env QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "
    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0\" ";

std::string artefact(const std::string& name) {
  QDir().mkpath(QStringLiteral("xvfb-artefacts"));
  return QDir(QStringLiteral("xvfb-artefacts")).absoluteFilePath(QString::fromStdString(name)).toStdString();
}

// Pixels within `tolerance` of the colour in every channel.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      n += std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance &&
           std::abs(p.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

// The dialog header's grey gradient down the column x from the top.
void expectHeaderGradient(const QImage& screen, int x) {
  const QColor top = screen.pixelColor(x, 1);
  EXPECT_NEAR(top.red(), 156, 8);
  EXPECT_EQ(top.red(), top.blue());
  int darkest = 255;
  int previous = 255;
  for (int y = 1; y < 36; ++y) {
    const QColor p = screen.pixelColor(x, y);
    EXPECT_EQ(p.red(), p.green()) << y;
    EXPECT_LE(p.red(), previous + 1) << y;
    previous = p.red();
    darkest = std::min(darkest, p.red());
  }
  EXPECT_LT(darkest, 112);
}

QImage screenshot(const std::string& args, const std::string& name) {
  const std::string shot = artefact(name + "-screen.png");
  const std::string grab = artefact(name + "-grab.png");
  QFile::remove(QString::fromStdString(shot));
  const auto [status, output] = testsupport::run(std::string(kXvfb) + KESTREL_GUI_DEV_PATH + " dialog " + args +
                                                 " --screen '" + shot + "' -o '" + grab + "' 2>&1");
  EXPECT_EQ(status, 0) << output;
  QImage image(QString::fromStdString(shot));
  EXPECT_FALSE(image.isNull()) << output;
  return image.convertToFormat(QImage::Format_RGB32);
}

TEST(XvfbDialogs, OverlayWithThePickerOpen) {
  KESTREL_REQUIRE_XVFB();
  KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  const QImage screen =
      screenshot(std::string("overlay ") + testsupport::fonts::kNimbusSans + " " + testsupport::fonts::kCantarell +
                     " /usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf --picker",
                 "overlay");
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.size(), QSize(1280, 800));
  expectHeaderGradient(screen, 300);
  // The three layers' hues (value 0.7) in their rows and in the preview.
  for (const QColor& hue : {QColor(179, 0, 0), QColor(0, 179, 0), QColor(0, 0, 179)})
    EXPECT_GT(pixelsNear(screen, hue, 12), 300) << hue.name().toStdString();
  // The popup's cells of pure yellow and cyan, which nothing else shows.
  EXPECT_GT(pixelsNear(screen, QColor(255, 255, 0), 0), 100);
  EXPECT_GT(pixelsNear(screen, QColor(0, 255, 255), 0), 100);
}

TEST(XvfbDialogs, BlurAndItsWarning) {
  KESTREL_REQUIRE_XVFB();
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  const QImage blur = screenshot(std::string("blur ") + testsupport::fonts::kNimbusSans + " --radius 80", "blur");
  ASSERT_FALSE(blur.isNull());
  expectHeaderGradient(blur, 200);
  // The traced sample: a large black glyph on the white preview.
  EXPECT_GT(pixelsNear(blur.copy(0, 40, 420, 380), QColor(0, 0, 0), 10), 8000);
  EXPECT_GT(pixelsNear(blur.copy(0, 40, 420, 380), QColor(255, 255, 255), 0), 40000);

  const QImage warning = screenshot("warning", "warning");
  ASSERT_FALSE(warning.isNull());
  // Text on the dialog's light face: the bold title and three paragraphs.
  const QImage face = warning.copy(0, 0, 484, 233);
  EXPECT_GT(pixelsNear(face, QColor(0, 0, 0), 60), 400);
  EXPECT_GT(pixelsNear(face, face.pixelColor(5, 5), 0), 484 * 233 / 2);
}

TEST(XvfbDialogs, BlendOfCantarellRegularAndBold) {
  KESTREL_REQUIRE_XVFB();
  KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
  const QImage screen = screenshot(std::string("blend ") + testsupport::fonts::kCantarell +
                                       " /usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf",
                                   "blend");
  ASSERT_FALSE(screen.isNull());
  expectHeaderGradient(screen, 300);
  // The blended text, large and black on the white preview.
  const QImage preview = screen.copy(0, 50, 600, 280);
  EXPECT_GT(pixelsNear(preview, QColor(0, 0, 0), 10), 8000);
  EXPECT_GT(pixelsNear(preview, QColor(255, 255, 255), 0), 80000);
  // A's sample at the left, B's bolder one at the right.
  const int inkA = pixelsNear(screen.copy(0, 380, 140, 50), QColor(0, 0, 0), 60);
  const int inkB = pixelsNear(screen.copy(455, 380, 145, 50), QColor(0, 0, 0), 60);
  EXPECT_GT(inkA, 400);
  EXPECT_GT(inkB, inkA * 5 / 4);
}

TEST(XvfbDialogs, MergeOfThreeFonts) {
  KESTREL_REQUIRE_XVFB();
  for (const char* font : {testsupport::fonts::kNimbusSans, testsupport::fonts::kCantarell,
                           testsupport::fonts::kDejaVuSans})
    KESTREL_REQUIRE_FONT(font);
  const QImage screen = screenshot(std::string("merge ") + testsupport::fonts::kNimbusSans + " " +
                                       testsupport::fonts::kCantarell + " " + testsupport::fonts::kDejaVuSans,
                                   "merge");
  ASSERT_FALSE(screen.isNull());
  expectHeaderGradient(screen, 200);
  // The rows filled in their hues (120 and 240 at value 245); the first,
  // current one in the selection's light blue.
  for (const QColor& hue : {QColor(0, 245, 0), QColor(0, 0, 245), QColor(165, 206, 255)})
    EXPECT_GT(pixelsNear(screen, hue, 6), 10000) << hue.name().toStdString();
  // The preview's glyph cells tinted in the base's hue, with black ink.
  const QImage preview = screen.copy(0, 50, 580, 200);
  EXPECT_GT(pixelsNear(preview, QColor(155, 155, 251), 10), 5000);
  EXPECT_GT(pixelsNear(preview, QColor(0, 0, 0), 40), 500);
}

// Runs in a child process on the X server (see PicksAndCancelsOnAnXServer).
TEST(EyedropperOnX, PicksThePixelUnderThePointer) {
  if (!qEnvironmentVariableIsSet(kChildVariable)) GTEST_SKIP() << "runs under Xvfb from XvfbDialogs.Eyedropper";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QWidget patch;
  patch.setWindowFlags(Qt::FramelessWindowHint);
  QPalette palette = patch.palette();
  palette.setColor(QPalette::Window, QColor(12, 200, 99));
  patch.setPalette(palette);
  patch.setAutoFillBackground(true);
  patch.setGeometry(100, 100, 300, 200);
  patch.show();
  QWidget host;
  host.setWindowFlags(Qt::FramelessWindowHint);
  auto* button = new YEyedropperButton(&host);
  button->setCheckable(true);
  button->setGeometry(10, 10, 30, 20);
  host.setGeometry(600, 100, 100, 60);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_TRUE(button->isEnabled()) << button->toolTip().toStdString();

  QSignalSpy selected(button, &YEyedropperButton::colorSelected);
  QSignalSpy looking(button, &YEyedropperButton::lookForColor);
  button->click();
  ASSERT_TRUE(button->picking());
  QProcess click;
  click.start(QStringLiteral("xdotool"), {"mousemove", "250", "200", "click", "1"});
  ASSERT_TRUE(selected.wait(20000));
  click.waitForFinished();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.first().at(0).value<QColor>(), QColor(12, 200, 99));
  EXPECT_FALSE(button->picking());
  EXPECT_FALSE(button->isChecked());
  ASSERT_EQ(looking.size(), 2);
  EXPECT_FALSE(looking.last().at(0).toBool());

  // Picking again, the pointer over the root window: the next tick cancels
  // without a colour.
  button->click();
  ASSERT_TRUE(button->picking());
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "1100", "700"}), 0);
  ASSERT_TRUE(looking.wait(3 * YEyedropperButton::kTickMs + 20000));
  EXPECT_FALSE(looking.last().at(0).toBool());
  EXPECT_FALSE(button->picking());
  EXPECT_EQ(selected.size(), 1);
}

TEST(XvfbDialogs, Eyedropper) {
  KESTREL_REQUIRE_XVFB();
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const auto [status, output] = testsupport::run(std::string(kXvfb) + kChildVariable + "=1 '" + self +
                                                 "' --gtest_filter=EyedropperOnX.* 2>&1");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
