// Reading sources into the window: drops, folders, the same file twice,
// open events, the busy batch, the reading log and undo.

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/kestrelapplication.h"
#include "app/mainwindow.h"
#include "appwidgets/yelidedlabel.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const QString kDejaVuSans = QString::fromUtf8(testsupport::fonts::kDejaVuSans);
const QString kCantarellBold = QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf");
const QString kCantarellRegular = QString::fromUtf8(testsupport::fonts::kCantarell);

bool copy(const QString& from, const QString& to) { return QFile::copy(from, to); }

// A drop as the platform's drag manager hands it to the window, after the
// drag entered it; whether the window accepted the drag.
bool drop(QWidget* target, const QList<QUrl>& urls) {
  auto mime = std::make_unique<QMimeData>();
  mime->setUrls(urls);
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent event(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
  return enter.isAccepted();
}

// Counts the clicks and keys that reach an object.
class InputCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress) ++count;
    return false;
  }
};

class SourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { window.reset(); }

  QString path(const QString& name) const { return dir.filePath(name); }

  bool makeFiveFontFolder() { return windowsupport::makeFiveFontFolder(dir.path()); }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

// One collection of several faces is one step of the batch: the overlay's
// bar moves face by face inside it, and a stop is heard between two faces
// ("Stopping…" at once); the faces read before it become targets.
TEST_F(SourcesTest, CollectionMovesTheBarFaceByFaceAndStopsBetweenFaces) {
  const QString ttc = path(QStringLiteral("four.ttc"));
  const std::string command =
      "/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont, TTCollection; c = TTCollection(); "
      "c.fonts = [TTFont(sys.argv[2]) for _ in range(4)]; c.save(sys.argv[1])' '" +
      ttc.toStdString() + "' '" + kDejaVuSans.toStdString() + "'";
  ASSERT_EQ(testsupport::run(command).first, 0) << command;
  windowsupport::ModalCloser closer;

  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped after its first face" : "read whole");
    window = std::make_unique<MainWindow>();
    QList<int> values;
    QString message;
    bool shownAtClick = false;
    // Every value the bar is given while the batch runs, however quickly
    // the faces are read; the click on stop waits for the event loop, as a
    // person's would.
    QObject::connect(window->progressWidget->progressBar, &QProgressBar::valueChanged, [&](int value) {
      if (window->batchRunning() && (values.isEmpty() || values.last() != value)) values.append(value);
    });
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!window->batchRunning()) return;
      const int value = window->progressWidget->value();
      if (stop && value > 0 && !window->stopRequested) {
        shownAtClick = window->progressWidget->isVisible();
        QTest::mouseClick(window->progressWidget->buttonStop, Qt::LeftButton);
        message = window->progressWidget->labelProgress->text();
      }
    });
    watch.start();
    window->addSourceFile(ttc);
    watch.stop();
    if (stop) {
      EXPECT_TRUE(window->stopRequested || window->model.size() > 0);
      // The overlay, when up, says so at once (a quick machine reads the
      // first face before the overlay is due).
      if (shownAtClick) {
        EXPECT_EQ(message, QStringLiteral("Stopping…"));
      }
      EXPECT_GE(window->model.size(), 1);
      EXPECT_LT(window->model.size(), 4);
    } else {
      EXPECT_EQ(window->model.size(), 4);
      // Four faces, each read and prepared: the bar stood still neither at
      // the file's start nor at its end only.
      EXPECT_GE(values.size(), 4) << testing::PrintToString(std::vector<int>(values.begin(), values.end()));
    }
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
}

TEST_F(SourcesTest, DroppedFolderIsOneStep) {
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/fonts/X11/Type1/teams.pfb"))) << "t1-teams";
  QDir(dir.path()).mkdir(QStringLiteral("drop"));
  // A hidden file is never listed.
  ASSERT_TRUE(copy(kDejaVuSans, path(QStringLiteral("drop/DejaVuSans.ttf"))));
  ASSERT_TRUE(copy(kDejaVuSans, path(QStringLiteral("drop/.hidden.ttf"))));
  ASSERT_TRUE(copy(QStringLiteral("/usr/share/fonts/X11/Type1/teams.pfb"), path(QStringLiteral("drop/teams.pfb"))));
  ASSERT_TRUE(copy(QStringLiteral("/usr/share/fonts/X11/Type1/teams.afm"), path(QStringLiteral("drop/teams.afm"))));
  ASSERT_TRUE(copy(kCantarellRegular, path(QStringLiteral("Cantarell-Regular.otf"))));
  ASSERT_TRUE(copy(kCantarellBold, path(QStringLiteral("Cantarell-Bold.otf"))));
  const std::string zip = "cd '" + dir.path().toStdString() +
                          "' && /usr/bin/python3 -m zipfile -c drop/cantarell.zip Cantarell-Regular.otf "
                          "Cantarell-Bold.otf";
  ASSERT_EQ(testsupport::run(zip).first, 0);
  const QString broken = path(QStringLiteral("drop/Broken.ttf"));
  {
    QFile in(kDejaVuSans);
    QFile out(broken);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(3000));
  }
  EXPECT_EQ(window->countSourceFiles({path(QStringLiteral("drop"))}), 5);

  windowsupport::CountingReader counter;
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(path(QStringLiteral("drop")))}));
  EXPECT_EQ(window->model.size(), 4);
  ASSERT_EQ(window->undoStack.count(), 1);
  window->updateActions();
  EXPECT_EQ(window->undoAction->text(), "Undo Add Sources");

  // The log names the file the loader refused on a line of its own.
  ASSERT_EQ(closer.logs.size(), 1) << closer.dialogs.join(',').toStdString();
  const QStringList lines = closer.logs[0].split(QLatin1Char('\n'));
  const QString refused = QStringLiteral("File cannot be opened: ") + QFileInfo(broken).canonicalFilePath();
  EXPECT_TRUE(lines.contains(refused)) << closer.logs[0].toStdString();

  // Undo and redo work on copies of the list: no font is read again.
  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 0);
  window->triggeredRedo();
  EXPECT_EQ(window->model.size(), 4);
  EXPECT_EQ(counter.reads, 0);
  EXPECT_FALSE(window->batchRunning());
}

// A WOFF2 font is refused with its reason, and that is all the log says of
// it: the file opened, so no line claims it could not be.
TEST_F(SourcesTest, AWoff2FileGetsItsReasonAlone) {
  const QString woff2 = path(QStringLiteral("Font.woff2"));
  {
    QFile out(woff2);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("wOF2\x00\x01\x00\x00", 8));
  }
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(woff2)}));
  EXPECT_EQ(window->model.size(), 0);
  ASSERT_EQ(closer.logs.size(), 1) << closer.dialogs.join(',').toStdString();
  EXPECT_TRUE(closer.logs[0].contains(QStringLiteral("is a WOFF2 font"))) << closer.logs[0].toStdString();
  EXPECT_FALSE(closer.logs[0].contains(QStringLiteral("cannot be opened"))) << closer.logs[0].toStdString();
}

// A banner longer than the room the status bar gives it ends with an
// ellipsis after a whole character ("5 fonts…"), not cut mid-word at the
// edge; the whole text is its tip.
TEST_F(SourcesTest, ABannerTooLongForItsRoomEndsWithAnEllipsis) {
  ASSERT_TRUE(makeFiveFontFolder());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->resize(window->minimumSizeHint().width(), window->height());
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(path(QStringLiteral("five")))}));
  QCoreApplication::processEvents();
  auto* label = static_cast<YElidedLabel*>(window->labelInfo);
  const QString text = label->text();
  ASSERT_TRUE(text.startsWith(QStringLiteral("5 fonts added"))) << text.toStdString();
  EXPECT_EQ(label->toolTip(), text);
  // Narrower than its text by a few characters.
  const int room = label->fontMetrics().horizontalAdvance(text) * 2 / 3;
  label->setFixedWidth(room + label->contentsMargins().left() + label->contentsMargins().right());
  QCoreApplication::processEvents();
  EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
  EXPECT_TRUE(text.startsWith(label->shownText().chopped(1)));
  const QImage drawn = label->grab().toImage();
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    drawn.save(QString::fromUtf8(keep) + QStringLiteral("banner-elided.png"));
  // What is drawn at the right end is the ellipsis: low dots, not the
  // strokes of a letter cut in two.
  const QFontMetrics metrics = label->fontMetrics();
  const int dpr = qRound(drawn.devicePixelRatio());
  const int from = drawn.width() - (metrics.horizontalAdvance(QChar(0x2026)) + 1) * dpr;
  int top = drawn.height(), bottom = -1;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = std::max(0, from); x < drawn.width(); ++x)
      if (qGray(drawn.pixel(x, y)) < 160) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(bottom, 0) << "nothing drawn at the right end";
  EXPECT_LT(bottom - top, metrics.xHeight() * dpr / 2) << top << ".." << bottom;
}

// Links back into a dropped tree (to the folder itself, to a parent, to the
// root) are not followed: every font in it is read once, and each link
// skipped is named in the log.
TEST_F(SourcesTest, LinksBackIntoADroppedTreeAreNotFollowed) {
  const QString tree = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/tree");
  ASSERT_TRUE(QDir().mkpath(tree + "/a/deep"));
  ASSERT_TRUE(copy(kDejaVuSans, tree + "/a/DejaVuSans.ttf"));
  ASSERT_TRUE(copy(kCantarellRegular, tree + "/a/deep/Cantarell-Regular.otf"));
  ASSERT_TRUE(QFile::link(QStringLiteral("."), tree + "/a/self"));
  ASSERT_TRUE(QFile::link(QStringLiteral(".."), tree + "/a/deep/up"));
  ASSERT_TRUE(QFile::link(tree, tree + "/a/deep/root"));
  EXPECT_EQ(window->countSourceFiles({tree}), 2);

  windowsupport::CountingReader counter;
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(tree)}));
  EXPECT_EQ(window->model.size(), 2);
  QStringList sources;
  for (const CTargetItem* target : window->model.targetList)
    sources.append(QString::fromStdString(target->source.record.path));
  sources.sort();
  EXPECT_EQ(sources, (QStringList{tree + "/a/DejaVuSans.ttf", tree + "/a/deep/Cantarell-Regular.otf"}));
  const QString log = QString::fromStdString(window->log.str());
  for (const QString& link : {tree + "/a/self", tree + "/a/deep/up", tree + "/a/deep/root"})
    EXPECT_EQ(log.count("the link " + link + " is not followed"), 1) << log.toStdString();
  EXPECT_FALSE(window->batchRunning());
}

// A second name of a listed file (a hard link) in a dropped folder is not
// read again and says so in the log, as a link does.
TEST_F(SourcesTest, ASecondNameOfAFileIsNamedInTheLog) {
  const QString tree = QFileInfo(dir.path()).canonicalFilePath();
  ASSERT_TRUE(QDir().mkpath(tree + "/fonts") && QDir().mkpath(tree + "/names"));
  const QString file = tree + "/fonts/DejaVuSans.ttf";
  const QString hard = tree + "/names/Other.ttf";
  ASSERT_TRUE(copy(kDejaVuSans, file));
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);

  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(tree + "/fonts"), QUrl::fromLocalFile(tree + "/names")}));
  ASSERT_EQ(window->model.size(), 1);
  EXPECT_EQ(QString::fromStdString(window->model.targetList[0]->source.record.path), file);
  const QString log = QString::fromStdString(window->log.str());
  EXPECT_EQ(log.count("Note: " + hard + " is not read: it is another name of " + file + ", which is read already"), 1)
      << log.toStdString();
  EXPECT_FALSE(window->batchRunning());
}

TEST_F(SourcesTest, NoSecondBatchWhileOneRuns) {
  ASSERT_TRUE(makeFiveFontFolder());
  ASSERT_TRUE(copy(kCantarellBold, path(QStringLiteral("Cantarell-Bold.otf"))));

  windowsupport::ModalCloser closer;
  bool ranDuringBatch = false;
  bool overlayShown = false;
  bool dragAccepted = true;
  bool listTookInput = true;
  InputCounter list;
  window->listFonts->view->installEventFilter(&list);
  QTimer::singleShot(0, window.get(), [&] {
    ranDuringBatch = window->batchRunning();
    listTookInput = window->listFonts->view->isEnabled();
    overlayShown = window->progressWidget->isVisible();
    dragAccepted = drop(window.get(), {QUrl::fromLocalFile(path(QStringLiteral("Cantarell-Bold.otf")))});
    window->actionAdd_Font_Files->trigger();
    window->actionAdd_Folder->trigger();
    // Clicks and keys in the list wait for the end of the batch (the view
    // would change the model under it); the stop button still answers.
    QTest::mouseClick(window->listFonts->view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QTest::keyClick(window->listFonts->view, Qt::Key_Down);
    QTest::mouseClick(window->progressWidget->buttonStop, Qt::LeftButton);
  });
  window->addSourcePaths({path(QStringLiteral("five"))});
  // The list was disabled: what reached it did nothing.
  EXPECT_FALSE(listTookInput);
  EXPECT_TRUE(window->stopRequested);
  EXPECT_TRUE(ranDuringBatch);
  EXPECT_TRUE(overlayShown);
  EXPECT_FALSE(dragAccepted);
  EXPECT_FALSE(window->progressWidget->isVisible());
  EXPECT_LT(window->model.size(), 5);
  EXPECT_EQ(window->undoStack.count(), 1);
  // After the batch the list answers again.
  EXPECT_TRUE(window->listFonts->view->isEnabled());
  const int before = list.count;
  QTest::keyClick(window->listFonts->view, Qt::Key_Down);
  EXPECT_GT(list.count, before);
  // No file dialog was opened either.
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.dialogs.join(',').toStdString();
}

TEST_F(SourcesTest, StopEndsTheWalkAfterTheCurrentFile) {
  ASSERT_TRUE(makeFiveFontFolder());
  // The stop button is pressed while the first file is announced.
  QTimer::singleShot(0, window.get(), [&] { emit window->progressWidget->stop(); });
  windowsupport::ModalCloser closer;
  window->addSourcePaths({path(QStringLiteral("five"))});
  EXPECT_TRUE(window->stopRequested);
  EXPECT_LT(window->model.size(), 5);
  // What was read so far is kept, in one step.
  EXPECT_EQ(window->undoStack.count(), 1);
  EXPECT_EQ(window->undoStack.undoText(), "Add Sources");
  // The next refresh clears the flag once the overlay is gone.
  window->updateActions();
  EXPECT_FALSE(window->stopRequested);
}

// Every reading batch ends with a banner that counts the fonts it added
// (copies of listed files too), with or without notes, and says when the
// user stopped it; its colon leads to the notes link when there are notes.
TEST_F(SourcesTest, EveryReadingBatchEndsWithABannerThatCounts) {
  ASSERT_TRUE(makeFiveFontFolder());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QString one = path(QStringLiteral("five/DejaVuSans.ttf"));
  const QString five = path(QStringLiteral("five"));
  const auto expectBanner = [&](const QString& count) {
    const bool notes = !window->selectorNotes->isHidden();
    EXPECT_EQ(notes, !window->batchNotes.isEmpty());
    EXPECT_EQ(window->labelInfo->text(), count + (notes ? QStringLiteral(": ") : QString()))
        << window->batchNotes.toStdString();
    EXPECT_TRUE(window->selectorResults->isHidden());
  };
  {
    SCOPED_TRACE("one file");
    windowsupport::ModalCloser closer;
    window->addSourcePaths({one});
    expectBanner(QStringLiteral("One font added"));
  }
  {
    SCOPED_TRACE("the same file again, alone, as an open event brings it");
    windowsupport::ModalCloser closer;
    window->labelInfo->clear();
    window->addSourceFile(one);
    EXPECT_EQ(window->model.size(), 2);
    expectBanner(QStringLiteral("One font added"));
  }
  {
    SCOPED_TRACE("a folder whose fonts are listed: copies");
    windowsupport::ModalCloser closer;
    window->addSourcePaths({path(QStringLiteral("five"))});
    ASSERT_EQ(window->model.size(), 7);
    window->labelInfo->clear();
    window->addSourcePaths({path(QStringLiteral("five"))});
    EXPECT_EQ(window->model.size(), 12);
    expectBanner(QStringLiteral("5 fonts added"));
  }
  {
    SCOPED_TRACE("stopped with a click on the stop button");
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QPushButton* stop = window->progressWidget->buttonStop;
    windowsupport::DuringBatch click(
        [&] {
          return window->progressWidget->isVisible() && window->progressCount >= 2 && window->progressCount <= 3 &&
                 stop->isVisible() &&
                 window->childAt(stop->mapTo(window.get(), stop->rect().center())) == stop;
        },
        [&] { windowsupport::clickThroughWindow(stop); });
    windowsupport::ModalCloser closer;
    window->labelInfo->clear();
    window->addSourcePaths({five});
    ASSERT_TRUE(click.done);
    const int added = window->model.size();
    EXPECT_LT(added, 5);
    expectBanner(QStringLiteral("Stopped: %1").arg(added == 1 ? QStringLiteral("One font added")
                                                              : QStringLiteral("%1 fonts added").arg(added)));
  }
}

// Debug and information lines go to a category of their own, off unless the
// user turns it on (QT_LOGGING_RULES, or the same rules set in the
// program): a session that reads thousands of fonts writes none of them.
QStringList* quietLines = nullptr;

void keepQuietLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (quietLines && (type == QtDebugMsg || type == QtInfoMsg)) quietLines->append(text);
}

TEST_F(SourcesTest, DebugLinesOnlyWhenTurnedOn) {
  ASSERT_TRUE(copy(kDejaVuSans, path(QStringLiteral("a.ttf"))));
  ASSERT_TRUE(copy(kDejaVuSans, path(QStringLiteral("b.ttf"))));
  QStringList lines;
  quietLines = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(keepQuietLine);
  windowsupport::readSources(*window, {path(QStringLiteral("a.ttf"))});
  const QStringList off = lines;
  QLoggingCategory::setFilterRules(QStringLiteral("kestrel.app.debug=true"));
  windowsupport::readSources(*window, {path(QStringLiteral("b.ttf"))});
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(previous);
  quietLines = nullptr;
  EXPECT_EQ(window->model.size(), 2);
  EXPECT_TRUE(off.isEmpty()) << off.join('\n').toStdString();
  EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^adding: .*b\\.ttf"))).isEmpty())
      << lines.join('\n').toStdString();
}

// Each file's fonts become targets before the next file is read, so that a
// stop late in a long read leaves only the last file's to make; the list
// shows them as they come (the first file's at once, then at most once a
// second), all of them in one undo step when the batch ends.
TEST_F(SourcesTest, EachFileBecomesTargetsBeforeTheNextIsRead) {
  ASSERT_TRUE(makeFiveFontFolder());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The window's own passes through the event loop run the probe: it sees
  // the model, and the count the window shows, while the third file is
  // announced, before it is read.
  int beforeThird = -1;
  int tilesBeforeThird = -1;
  QString countBeforeThird;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, window.get(), [&] {
    if (window->progressCount != 3 || beforeThird >= 0) return;
    beforeThird = window->model.size();
    tilesBeforeThird = static_cast<int>(window->model.displayOrder.size());
    countBeforeThird = window->labelCount->text();
    window->grab().save(QStringLiteral("window-during-a-read.png"));
  });
  probe.start(0);
  windowsupport::ModalCloser closer;
  window->addSourcePaths({path(QStringLiteral("five"))});
  EXPECT_EQ(beforeThird, 2);
  EXPECT_GE(tilesBeforeThird, 1);
  // The first file's font at once, the second's within a second.
  EXPECT_TRUE(countBeforeThird == QStringLiteral("Selected: 0/1") || countBeforeThird == QStringLiteral("Selected: 0/2"))
      << countBeforeThird.toStdString();
  EXPECT_EQ(window->labelCount->text(), QStringLiteral("Selected: 0/5"));
  EXPECT_EQ(window->model.size(), 5);
  EXPECT_EQ(window->model.displayOrder.size(), 5);
  EXPECT_EQ(window->undoStack.count(), 1);
  window->undoStack.undo();
  EXPECT_EQ(window->model.size(), 0);
}

TEST_F(SourcesTest, EachBatchHasItsOwnLog) {
  const QString broken = path(QStringLiteral("Broken.ttf"));
  {
    QFile in(kDejaVuSans);
    QFile out(broken);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(500));
  }
  windowsupport::ModalCloser closer;
  window->addSourcePaths({broken});
  window->addSourcePaths({broken});
  ASSERT_EQ(closer.logs.size(), 2);
  const QString refused = QStringLiteral("File cannot be opened: ") + QFileInfo(broken).canonicalFilePath();
  for (const QString& log : closer.logs) EXPECT_EQ(log.count(refused), 1) << log.toStdString();
  // Proposed in the desktop folder (the home folder where there is none),
  // named with the date and time.
  const QRegularExpression name(QStringLiteral("/Kestrel_Reading_Errors_\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.log$"));
  for (const QString& proposed : closer.proposedPaths) EXPECT_TRUE(name.match(proposed).hasMatch()) << proposed.toStdString();
  // Nothing could be read, yet a batch is one step.
  EXPECT_EQ(window->model.size(), 0);
  EXPECT_EQ(window->undoStack.count(), 2);
}

TEST_F(SourcesTest, OverlayOnlyAboveFourSteps) {
  struct Case {
    int steps;
    bool force;
    bool shown;
  } cases[] = {{4, false, false}, {5, false, true}, {1, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    window->progressWidget->hide();
    window->stopRequested = true;
    window->showProgress(c.steps, c.force);
    EXPECT_EQ(window->progressWidget->isVisible(), c.shown) << c.steps << c.force;
    EXPECT_FALSE(window->stopRequested);
    EXPECT_EQ(window->progressCount, 0);
    if (c.shown) { EXPECT_EQ(window->progressWidget->geometry(), window->rect()); }
  }
  window->progressWidget->hide();
}

TEST_F(SourcesTest, SameFileIsCopiedOtherCaseIsRead) {
  const QString upper = path(QStringLiteral("DejaVuSans.ttf"));
  const QString lower = path(QStringLiteral("dejavusans.ttf"));
  ASSERT_TRUE(copy(kDejaVuSans, upper));
  ASSERT_TRUE(copy(kDejaVuSans, lower));
  window->addSourcePaths({upper});
  window->addSourcePaths({lower});
  ASSERT_EQ(window->model.size(), 2);
  EXPECT_NE(window->model.targetList[0]->source.packageId, window->model.targetList[1]->source.packageId);

  // The same file again: a copy of its target, sharing the cached font.
  const unsigned upperId = window->findTargetForSource(upper)->source.packageId;
  window->addSourcePaths({upper});
  ASSERT_EQ(window->model.size(), 3);
  int sharing = 0;
  for (const CTargetItem* t : window->model.targetList) sharing += t->source.packageId == upperId;
  EXPECT_EQ(sharing, 2);
  EXPECT_EQ(window->undoStack.count(), 3);
}

TEST_F(SourcesTest, CountingSteps) {
  QDir(dir.path()).mkpath(QStringLiteral("a/b/Font.ufo/glyphs"));
  QDir(dir.path()).mkpath(QStringLiteral("a/.hidden"));
  for (const char* name : {"a/one.ttf", "a/b/two.otf", "a/photo.vlm", "a/.hidden/three.ttf", "a/b/Font.ufo/x"}) {
    QFile file(path(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    QStringList paths;
    int steps;
  } cases[] = {
      {{path(QStringLiteral("a"))}, 3},  // one.ttf, two.otf, Font.ufo
      {{path(QStringLiteral("a/photo.vlm"))}, 0},
      {{path(QStringLiteral("a/b/Font.ufo"))}, 1},
      {{path(QStringLiteral("missing.ttf")), path(QStringLiteral("a/one.ttf"))}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(window->countSourceFiles(c.paths), c.steps) << c.paths.join(',').toStdString();
}

// The first bytes of a real font: a file its reader refuses.
bool truncatedCopy(const QString& from, const QString& to, qint64 bytes) {
  QFile in(from);
  QFile out(to);
  return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.write(in.read(bytes)) == bytes;
}

std::string q(const QString& path) { return "'" + path.toStdString() + "'"; }

// A member of an archive or a face of a collection that gives no font is an
// error under its own name (the archive and the member, the file and the
// face); the font beside it is added, and the notes hold nothing of it.
TEST_F(SourcesTest, AMemberOrFaceThatGivesNoFontIsAnErrorNamingIt) {
  const QString good = windowsupport::sampleOf(testsupport::fonts::kDejaVuSans);
  const QString bold = windowsupport::sampleOf("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  ASSERT_FALSE(good.isEmpty() || bold.isEmpty());
  ASSERT_TRUE(copy(good, path(QStringLiteral("Good.ttf"))));
  ASSERT_TRUE(truncatedCopy(kDejaVuSans, path(QStringLiteral("Broken.ttf")), 3000));
  ASSERT_EQ(testsupport::run("cd " + q(dir.path()) + " && /usr/bin/python3 -m zipfile -c two.zip Good.ttf Broken.ttf")
                .first,
            0);
  const QString ttc = path(QStringLiteral("Two.ttc"));
  ASSERT_EQ(testsupport::run(windowsupport::kFixtures + "collection " + q(ttc) + " " + q(good) + " " + q(bold) +
                             " && " + windowsupport::kFixtures + "damage-face " + q(ttc) + " 1")
                .first,
            0);
  const QString zip = QFileInfo(path(QStringLiteral("two.zip"))).canonicalFilePath();
  const QString collection = QFileInfo(ttc).canonicalFilePath();
  const struct {
    QString file;
    QString part;  // the heading of the error, and the name its line gives
  } cases[] = {
      {zip, zip + QStringLiteral(":Broken.ttf")},
      {collection, collection + QStringLiteral(" (face 1)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const int before = window->model.size();
    windowsupport::ModalCloser closer;
    window->addSourcePaths({c.file});
    EXPECT_EQ(window->model.size(), before + 1);
    ASSERT_EQ(closer.logs.size(), 1) << window->batchNotes.toStdString();
    // The group under the part's name ends in the line naming it.
    const QString group = closer.logs[0].section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_TRUE(group.startsWith(c.part + QStringLiteral(":\n"))) << closer.logs[0].toStdString();
    EXPECT_TRUE(group.contains(QStringLiteral("\nError: ") + c.part + QStringLiteral(" could not be read")))
        << closer.logs[0].toStdString();
    EXPECT_FALSE(window->batchNotes.contains(c.part)) << window->batchNotes.toStdString();
  }
}

// The error box of a batch that has notes too offers them: its button
// opens them over it, and the box is still there to close afterwards.
TEST_F(SourcesTest, TheErrorBoxOffersTheNotesOfItsBatch) {
  ASSERT_EQ(testsupport::run(windowsupport::kFixtures + "overlapping-ufo " + q(path(QStringLiteral("Overlap.ufo"))))
                .first,
            0);
  ASSERT_TRUE(truncatedCopy(kDejaVuSans, path(QStringLiteral("Broken.ttf")), 3000));
  ASSERT_EQ(
      testsupport::run("cd " + q(dir.path()) + " && /usr/bin/python3 -m zipfile -c two.zip Overlap.ufo Broken.ttf").first,
      0);
  QStringList seen;  // the title of each box as it came up
  QString notesShown;
  bool offered = false;
  // The notes open inside the click on the error box's button: each box
  // has a timer of its own to answer it.
  const auto answer = [&](const char* title, const std::function<void(DlgLog*)>& act) {
    return [&seen, title, act] {
      auto* box = qobject_cast<DlgLog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box->windowTitle() != QLatin1String(title)) return;
      seen.append(box->windowTitle());
      act(box);
      windowsupport::keyThroughWindow(box, Qt::Key_Escape);
      if (box->isVisible()) box->reject();
    };
  };
  QTimer errors;
  QObject::connect(&errors, &QTimer::timeout, answer("Error", [&](DlgLog* box) {
                     if (!box->pushNotes) return;
                     offered = true;
                     if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
                       box->grab().save(QString::fromUtf8(keep) + QStringLiteral(".errors-with-notes.png"));
                     windowsupport::clickThroughWindow(box->pushNotes);
                   }));
  QTimer notes;
  QObject::connect(&notes, &QTimer::timeout,
                   answer("Notes", [&](DlgLog* box) { notesShown = box->textLog->toPlainText(); }));
  errors.start(10);
  notes.start(10);
  window->addSourcePaths({path(QStringLiteral("two.zip"))});
  EXPECT_EQ(window->model.size(), 1);
  ASSERT_TRUE(offered);
  // The notes came up over the error box, which was closed after them.
  EXPECT_EQ(seen, QStringList({QStringLiteral("Error"), QStringLiteral("Notes")}));
  EXPECT_EQ(notesShown, window->batchNotes);
  EXPECT_TRUE(notesShown.contains(QStringLiteral("Warning: overlaps kept in 1 glyph(s)"))) << notesShown.toStdString();
}

// The banner counts every target a reading adds, copies of listed files
// too; what preparing a font logs stands under that font, like the rest of
// its lines.
TEST_F(SourcesTest, CountsAndLinesBelongToTheFontsAdded) {
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  const QString ufo = path(QStringLiteral("folder/Overlap.ufo"));
  ASSERT_EQ(testsupport::run(windowsupport::kFixtures + "overlapping-ufo " + q(ufo)).first, 0);
  ASSERT_TRUE(copy(windowsupport::sampleOf(testsupport::fonts::kDejaVuSans), path(QStringLiteral("folder/Sans.ttf"))));
  // A link back: a note of the batch itself, so a banner is shown.
  ASSERT_TRUE(QFile::link(QStringLiteral("."), path(QStringLiteral("folder/self"))));

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    windowsupport::ModalCloser closer;
    window->addSourcePaths({path(QStringLiteral("folder"))});
    EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.logs.join('\n').toStdString();
    EXPECT_EQ(window->model.size(), 2 * round);
    // The second time the fonts are copies of the listed ones.
    EXPECT_EQ(window->labelInfo->text(), QStringLiteral("2 fonts added: "));
    ASSERT_TRUE(window->selectorNotes->isVisible());
    if (round == 2) break;
    // The overlap the UFO's preparation kept is noted in the UFO's group.
    const QStringList groups = window->batchNotes.split(QStringLiteral("\n\n"));
    const QString heading = QFileInfo(ufo).canonicalFilePath() + QStringLiteral(":\n");
    const QString warning = QStringLiteral("Warning: overlaps kept in 1 glyph(s)");
    int found = 0;
    for (const QString& group : groups) {
      if (!group.contains(warning)) continue;
      ++found;
      EXPECT_TRUE(group.startsWith(heading)) << window->batchNotes.toStdString();
    }
    EXPECT_EQ(found, 1) << window->batchNotes.toStdString();
  }
}

// A UFO whose folder's name holds '#', '%' and ':' is dropped and read like
// any other: its file names are paths, not URL references.
TEST_F(SourcesTest, AUfoUnderAFolderNamedWithAHashIsRead) {
  const QString ufo = path(QStringLiteral("x#1%41:b/Overlap.ufo"));
  QDir().mkpath(QFileInfo(ufo).path());
  ASSERT_EQ(testsupport::run(windowsupport::kFixtures + "overlapping-ufo " + q(ufo)).first, 0);
  windowsupport::ModalCloser closer;
  EXPECT_TRUE(drop(window.get(), {QUrl::fromLocalFile(ufo)}));
  EXPECT_TRUE(closer.dialogs.isEmpty()) << closer.logs.join('\n').toStdString();
  EXPECT_EQ(window->model.size(), 1);
  EXPECT_FALSE(window->batchNotes.contains(QStringLiteral("not read"))) << window->batchNotes.toStdString();
}

TEST_F(SourcesTest, DropWithoutLocalFiles) {
  windowsupport::ModalCloser closer;
  drop(window.get(), {QUrl(QStringLiteral("http://127.0.0.1:9/font.ttf"))});
  EXPECT_EQ(window->model.size(), 0);
  EXPECT_TRUE(closer.dialogs.isEmpty());
  // Text without URLs is no drop for the window.
  auto mime = std::make_unique<QMimeData>();
  mime->setText(QStringLiteral("DejaVuSans.ttf"));
  QDropEvent event(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &event);
  EXPECT_EQ(window->undoStack.count(), 0);
}

TEST(OpenEvent, AddsItsFontAsOneStep) {
  QTemporaryDir dir;
  const QString font = dir.filePath(QStringLiteral("Cantarell-Bold.otf"));
  ASSERT_TRUE(QFile::copy(kCantarellBold, font));
  MainWindow* window = static_cast<KestrelApplication*>(QCoreApplication::instance())->window();
  ASSERT_NE(window, nullptr);
  const int before = window->model.size();
  const int steps = window->undoStack.count();
  windowsupport::ModalCloser closer;
  QCoreApplication::postEvent(QCoreApplication::instance(), new QFileOpenEvent(font));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window->model.size(), before + 1);
  ASSERT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoStack.undoText(), "Add Sources");
  EXPECT_TRUE(closer.dialogs.isEmpty());
  // The same file again: a copy of its target in a step of its own.
  QCoreApplication::postEvent(QCoreApplication::instance(), new QFileOpenEvent(font));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window->model.size(), before + 2);
  EXPECT_EQ(window->undoStack.count(), steps + 2);
  // A file that cannot be read takes no step.
  QCoreApplication::postEvent(QCoreApplication::instance(),
                              new QFileOpenEvent(dir.filePath(QStringLiteral("missing.otf"))));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window->undoStack.count(), steps + 2);
}

}  // namespace

namespace {

// The reading log comes after the batch: the user can close it with a key.
TEST_F(SourcesTest, TheLogIsShownAfterTheBatch) {
  // A file the loader refuses: a real failure, so the error box opens.
  const QString noted = path(QStringLiteral("Cut.ttf"));
  {
    QFile in(kDejaVuSans);
    QFile out(noted);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(700));
  }
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "open event" : "batch");
    // A window that has not listed the font yet.
    window = std::make_unique<MainWindow>();
    bool seen = false;
    bool running = true;
    bool closedByKey = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* log = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!log) return;
      seen = true;
      running = window->batchRunning();
      QTest::keyClick(log, Qt::Key_Escape);
      closedByKey = !log->isVisible();
      // A log that ignored the key would wait for ever.
      if (log->isVisible()) log->reject();
    });
    poll.start();
    if (single) {
      window->addSourceFile(noted);
    } else {
      window->addSourcePaths({noted});
    }
    ASSERT_TRUE(seen);
    EXPECT_FALSE(running);
    EXPECT_TRUE(closedByKey);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
