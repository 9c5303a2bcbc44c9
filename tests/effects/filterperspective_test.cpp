// The perspective dialog offscreen: the box around "m", folds refused, the
// wheel keeping the origin on the baseline and springing back silently, the
// preview font, and a target without a readable font.
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogsupport.h"
#include "effectcore/perspective.h"
#include "effects/filterperspective.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

void mouse(QWidget* widget, QEvent::Type type, const QPointF& at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

class PerspectiveDialog : public testing::Test {
 protected:
  void SetUp() override {
    KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
    QSettings().setValue("previewTextShort", "Hamburg");
    target = targets.add(testsupport::fonts::kNimbusSans);
    ASSERT_NE(target, nullptr);
  }
  dialogsupport::Targets targets;
  CTargetItem* target = nullptr;
};

TEST_F(PerspectiveDialog, BoxPreviewAndIdentity) {
  FilterPerspective dialog(target);
  EXPECT_EQ(dialog.windowTitle(), "Filter: Perspective");
  EXPECT_TRUE(dialog.transform().isIdentity());
  const ku::Package package = *target->package();
  const ku::Glyph* m = package.font->findGlyph("m");
  ASSERT_NE(m, nullptr);
  const double w = m->advance.x;
  const QVector<QPointF>& box = dialog.widget->box();
  ASSERT_EQ(box.size(), 4);
  EXPECT_EQ(box[0], QPointF(-0.05 * w, -250));
  EXPECT_EQ(box[2], QPointF(1.05 * w, 750));
  // ".notdef" and the glyphs of "Hamburg", once each.
  EXPECT_EQ(dialog.previewPackage().font->glyphs.size(), 8u);
}

TEST_F(PerspectiveDialog, EdgeCaseBoxOfA500UnitGlyph) {
  const QPolygonF box = effects::perspectiveBox(500, 1000);
  EXPECT_EQ(box.boundingRect(), QRectF(QPointF(-25, -250), QPointF(525, 750)));
}

TEST_F(PerspectiveDialog, CornerDragsAndFolds) {
  FilterPerspective dialog(target);
  dialog.resize(600, 600);
  dialog.widget->resize(500, 300);
  QSignalSpy changed(dialog.widget, &PerspectiveWidget::transformChanged);
  const QVector<QPointF> handles = dialog.widget->handles();
  // Corner 0 (bottom left) dragged onto the middle of the box: it would
  // lie inside the other three corners' triangle.
  const QPointF middle = (handles[0] + handles[2]) / 2;
  mouse(dialog.widget, QEvent::MouseButtonPress, handles[0]);
  mouse(dialog.widget, QEvent::MouseMove, middle);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(dialog.widget->corners()[0], dialog.widget->box()[0]);
  // A small move outward is taken: a new transform, the preview follows.
  mouse(dialog.widget, QEvent::MouseMove, handles[0] + QPointF(-20, 10));
  mouse(dialog.widget, QEvent::MouseButtonRelease, handles[0] + QPointF(-20, 10));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(dialog.transform().isIdentity());
  EXPECT_EQ(dialog.transform(), dialog.widget->transform());
}

TEST_F(PerspectiveDialog, WheelKeepsTheBaselineAndSpringsBack) {
  FilterPerspective dialog(target);
  QSignalSpy changed(dialog.widget, &PerspectiveWidget::transformChanged);
  QSlider* wheel = dialog.widget->wheel();
  for (int v : {30, -45, 80}) {
    wheel->setValue(v);
    EXPECT_NEAR(dialog.transform().map(QPointF(0, 0)).y(), 0, 1e-9) << v;
  }
  EXPECT_EQ(changed.count(), 3);
  const QTransform tilted = dialog.transform();
  EXPECT_FALSE(tilted.isIdentity());
  dialog.widget->releasedSliderV();
  EXPECT_EQ(wheel->value(), 0);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(dialog.transform(), tilted);
  // The next tilt starts from the committed one.
  wheel->setValue(10);
  EXPECT_NE(dialog.transform(), tilted);
}

TEST(PerspectiveDialogWithoutFont, ChangesNothing) {
  FilterPerspective dialog(nullptr);
  QSignalSpy changed(dialog.widget, &PerspectiveWidget::transformChanged);
  dialog.widget->wheel()->setValue(40);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(dialog.transform().isIdentity());
  EXPECT_FALSE(dialog.previewPackage().font);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
