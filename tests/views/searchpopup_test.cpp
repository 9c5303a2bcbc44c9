#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "appmodel/uizoom.h"
#include "views/kusearches.h"
#include "views/searchresult.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// A search with fixed texts, standing for any offered kind.
class FixedSearch : public KuSearchAbstract {
 public:
  FixedSearch(QString category, QString title) : category_(std::move(category)), title_(std::move(title)) {}
  QString category() const override { return category_; }
  QString title() const override { return title_; }

 private:
  QString category_;
  QString title_;
};

struct Offers {
  std::vector<std::unique_ptr<FixedSearch>> owned;
  QList<KuSearchAbstract*> list;
  void add(const QString& category, const QString& title) {
    owned.push_back(std::make_unique<FixedSearch>(category, title));
    list.append(owned.back().get());
  }
};

TEST(SearchPopup, CategoryOnTheFirstRowOfEachRunAndFixedHeight) {
  Offers offers;
  for (const char* title : {"Contains a", "Matches a", "Starts from a"}) offers.add("Name", title);
  offers.add("Unicode Name", "Contains a");
  SearchResult popup;
  popup.setResults(offers.list);
  ASSERT_EQ(popup.searchTree->topLevelItemCount(), 4);
  const QStringList categories = {"Name", "", "", "Unicode Name"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QTreeWidgetItem* item = popup.searchTree->topLevelItem(i);
    EXPECT_EQ(item->data(0, Qt::UserRole).toString(), categories[i]);
    EXPECT_EQ(item->data(1, Qt::UserRole + 1).toInt(), i);
    EXPECT_EQ(item->data(1, Qt::UserRole).toString(), offers.list[i]->title());
  }
  EXPECT_TRUE(popup.windowFlags() & Qt::ToolTip);

  // Twelve rows: 12 x 20 + 16, never a scroll bar.
  for (int i = 4; i < 12; ++i) offers.add("Codepage", QString("Page %1").arg(i));
  popup.setResults(offers.list);
  EXPECT_EQ(popup.size(), QSize(380, 256));
  EXPECT_EQ(popup.searchTree->geometry(), QRect(0, 8, 380, 240));
  EXPECT_EQ(popup.widgetBottom->geometry(), QRect(0, 248, 380, 8));

  // No rows hide it.
  popup.show();
  popup.setResults({});
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ(popup.searchTree->topLevelItemCount(), 0);
}

TEST(SearchPopup, SizesFollowTheZoom) {
  setUiZoom(1.5);
  Offers offers;
  offers.add("Name", "Contains a");
  offers.add("Name", "Matches a");
  SearchResult popup;
  popup.setResults(offers.list);
  EXPECT_EQ(popup.size(), QSize(570, 2 * 30 + 16));
  setUiZoom(1.0);
}

TEST(SearchPopup, ChoosingARowNeedsACurrentRow) {
  Offers offers;
  offers.add("Name", "Contains a");
  offers.add("Name", "Matches a");
  SearchResult popup;
  popup.setResults(offers.list);
  popup.show();
  QSignalSpy chosen(&popup, &SearchResult::searchSelected);
  YSelectableTree* tree = popup.searchTree;
  tree->setCurrentItem(nullptr);
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(chosen.count(), 0);

  tree->setCurrentItem(tree->topLevelItem(1));
  QTest::keyClick(tree, Qt::Key_Space);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 1);
  QTest::keyClick(tree, Qt::Key_A);
  EXPECT_EQ(chosen.count(), 0);

  // A click on the first row chooses it; a release outside the list does not.
  const QPoint first = tree->visualItemRect(tree->topLevelItem(0)).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, first);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 0);
  QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, first);
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(first.x(), tree->height() + 40));
  EXPECT_EQ(chosen.count(), 0);
}

TEST(SearchPopup, RowsPaintCategoryTitleAndSeparator) {
  Offers offers;
  offers.add("Name", "Contains a");
  offers.add("Name", "Matches a");
  SearchResult popup;
  popup.setResults(offers.list);
  popup.searchTree->setCurrentItem(nullptr);
  popup.searchTree->clearSelection();
  const QImage image = popup.grab().toImage();
  ASSERT_EQ(image.size(), QSize(380, 56));
  // Second row (no category): white category column, its separator at
  // x = 119, the title column in (245, 245, 245).
  const int y = 8 + 20 + 10;
  EXPECT_EQ(QColor(image.pixel(60, y)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(119, y)), QColor(192, 192, 192));
  EXPECT_EQ(QColor(image.pixel(370, y)), QColor(245, 245, 245));
  // The strips above and below continue the separator.
  EXPECT_EQ(QColor(image.pixel(119, 3)), QColor(192, 192, 192));
  EXPECT_EQ(QColor(image.pixel(119, 52)), QColor(192, 192, 192));

  // A selected row turns blue.
  popup.searchTree->setCurrentItem(popup.searchTree->topLevelItem(1));
  const QImage selected = popup.grab().toImage();
  EXPECT_EQ(QColor(selected.pixel(370, y)), QColor(QStringLiteral("#3573de")));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
