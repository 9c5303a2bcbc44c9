/*
 * Checks the list of conversion targets: filtering, grouping, unique names, style links,
 * placeholders, selection, copying and lookup by source path. Tests fill a model through addCopy,
 * which returns a pointer to the stored target, so they can set further fields on it and later
 * read what the model did to the same object. In the naming tests nameFlag marks a name that is
 * numbered or still in conflict; one replaced by a free derived name is not flagged.
 */
#include "appmodel/cmodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "appmodel/ctargetitem.h"
#include "appsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using appsupport::makeTarget;

CTargetItem* add(CModel& m, const CTargetItem& t) { return m.addCopy(t); }

// The constructor derives a group name when given an empty one, so sgn is overwritten only after
// the target is stored.
CTargetItem* addPlaceholder(CModel& m, const QString& tfn, const QString& sgn) {
  CTargetItem* p = m.addCopy(makeTarget(tfn, QString(), QString()));
  p->sgn = sgn;  // a placeholder may keep an empty group name
  p->placeholder = true;
  return p;
}

QStringList tsnsOf(const QList<CTargetItem*>& list) {
  QStringList out;
  for (const CTargetItem* t : list) out << t->tsn;
  return out;
}

// Each plain word must begin some word of the family name, whatever the case, and a word with a
// minus must begin none. For "bold -semi", "Bold Semi" has the first but is excluded by the
// second, while "Semibold Serif" has no word beginning with "bold".
TEST(CModel, FilterWordsPassFamiliesByWordPrefixes) {
  CModel m;
  for (const char* family : {"Bold Sans", "Sans BOLDER", "Semibold Serif", "Bold Semi", "Arial"})
    add(m, makeTarget(family, "Regular"));
  addPlaceholder(m, "Empty Family", "");

  const struct {
    const char* filter;
    QStringList families;
    int count;
  } cases[] = {
      {"", {"Arial", "Bold Sans", "Bold Semi", "Empty Family", "Sans BOLDER", "Semibold Serif"}, 6},
      {"   ", {"Arial", "Bold Sans", "Bold Semi", "Empty Family", "Sans BOLDER", "Semibold Serif"}, 6},
      {"bold -semi", {"Bold Sans", "Sans BOLDER"}, 2},
      {"BOLD", {"Bold Sans", "Bold Semi", "Sans BOLDER"}, 3},
      {"old", {}, 0},  // words are matched at their start
      {" sans  bold ", {"Bold Sans", "Sans BOLDER"}, 2},
      {"-", {}, 0},  // a lone minus excludes every family with a name
      {"-bold -semi", {"Arial", "Empty Family"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    m.filter = c.filter;
    EXPECT_EQ(m.filteredFamilyNames(), c.families);
    // Read after filteredFamilyNames, the one call made for each case, which brings the count up
    // to date. The placeholder's family is counted here, but size() below leaves it out: six
    // families, five targets.
    EXPECT_EQ(m.filteredCount, c.count);
  }
  EXPECT_EQ(m.size(), 5);
}

// An empty family or group name matches everything. "Sans" without a group gives two targets and
// the placeholder, 3; the group "Sans Extra" holds a placeholder alone, so its list is empty
// although stylingGroupNames still names it.
TEST(CModel, TargetsListsPlaceholdersOnlyWithoutAGroup) {
  CModel m;
  add(m, makeTarget("Sans", "Regular", "Sans"));
  add(m, makeTarget("Sans", "Bold", "Sans", 2, 700));
  addPlaceholder(m, "Sans", "Sans Extra");
  addPlaceholder(m, "Serif", "");
  EXPECT_EQ(m.targets("Sans", "").size(), 3);
  EXPECT_EQ(m.targets("Sans", "Sans").size(), 2);
  EXPECT_TRUE(m.targets("Sans", "Sans Extra").isEmpty());
  EXPECT_EQ(m.targets("", "").size(), 4);
  EXPECT_EQ(m.stylingGroupNames("Sans"), QStringList({"Sans", "Sans Extra"}));
  EXPECT_EQ(tsnsOf(m.targets("Sans", "Sans")), QStringList({"Regular", "Bold"}));  // by weight
}

// The clash is looked for across the whole family, since the two targets sit in different styling
// groups. With width 7 the derived "Bold Expanded" is free; "Normal" adds no word, so "Bold" is
// derived again and becomes "Bold 2". Without renaming both keep "Bold" and both are flagged.
TEST(CModel, OrganizeMakesStyleNamesUniqueWithinAFamily) {
  const struct {
    bool rename;
    double laterWidth;
    const char* laterWidthName;
    const char* renamed;
    bool flagged;
  } cases[] = {
      // The later one in sorted order (wider) is renamed after its own words.
      {true, 7, "Expanded", "Bold Expanded", false},
      // Its derived name clashes as well: numbered.
      {true, 5, "Normal", "Bold 2", true},
      {false, 7, "Expanded", "Bold", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renamed);
    CModel m;
    CTargetItem* first = add(m, makeTarget("Sans", "Bold", "Sans", 2, 700));
    first->width = 3;
    first->weightName = "Bold";
    CTargetItem* later = add(m, makeTarget("Sans", "Bold", "Sans Wide", 2, 700));
    later->width = c.laterWidth;
    later->weightName = "Bold";
    later->widthName = c.laterWidthName;
    add(m, makeTarget("Other", "Bold", "Other"));  // another family: no clash
    m.organize(c.rename, true);
    EXPECT_EQ(first->tsn, "Bold");
    EXPECT_EQ(first->nameFlag, !c.rename);  // without renaming both are in conflict
    EXPECT_EQ(later->tsn, c.renamed);
    EXPECT_EQ(later->nameFlag, c.flagged);
    EXPECT_EQ(later->fullName, c.rename ? "Sans " + later->tsn : QString("Sans Bold"));
  }
}

// A family listed twice (its folder added again): each copy keeps its own
// style name with a number, in a numbered styling group; a style named
// other than its words would name it ("Slanted", "Bold Slanted") is not
// renamed after them.
TEST(CModel, OrganizeNumbersTheOwnStyleNameOfACopy) {
  const struct {
    const char* tsn;
    int slv;
    double weight;
    const char* weightName;
    const char* slopeName;
  } styles[] = {{"Regular", 0, 400, "Regular", "Plain"},
                {"Slanted", 1, 400, "Regular", "Italic"},
                {"Bold", 2, 700, "Bold", "Plain"},
                {"Bold Slanted", 3, 700, "Bold", "Italic"}};
  CModel m;
  QList<CTargetItem*> listed, copies;
  // The originals are all added before the copies. The two sets get the same names, links and
  // weights, so the order of adding decides which one keeps its names.
  for (QList<CTargetItem*>* into : {&listed, &copies})
    for (const auto& style : styles) {
      CTargetItem* t = add(m, makeTarget("Amiri", style.tsn, "Amiri", style.slv, style.weight));
      t->weightName = style.weightName;
      t->slopeName = style.slopeName;
      into->append(t);
    }
  m.organize(true, true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(styles[i].tsn);
    EXPECT_EQ(listed[i]->tsn, styles[i].tsn);
    EXPECT_EQ(listed[i]->sgn, "Amiri");
    EXPECT_FALSE(listed[i]->nameFlag);
    EXPECT_EQ(copies[i]->tsn, QString::fromUtf8(styles[i].tsn) + " 2");
    EXPECT_EQ(copies[i]->fullName, "Amiri " + copies[i]->tsn);
    EXPECT_EQ(copies[i]->sgn, "Amiri 2");
    EXPECT_EQ(copies[i]->slv, styles[i].slv);
    EXPECT_TRUE(copies[i]->nameFlag);
  }
}

// All three start with link 0 in one group, so organize has to hand out the links: weight 400
// keeps 0 and weight 700 gets 2, which leaves no upright place for 900.
TEST(CModel, OrganizeSortsEachFamilyIntoStylingGroups) {
  CModel m;
  CTargetItem* bold = add(m, makeTarget("Sans", "Bold", "Sans", 0, 700));
  CTargetItem* regular = add(m, makeTarget("Sans", "Regular", "Sans", 0, 400));
  CTargetItem* heavy = add(m, makeTarget("Sans", "Black", "Sans", 0, 900));
  m.organize(true, true);
  EXPECT_EQ(regular->slv, 0);
  EXPECT_EQ(bold->slv, 2);
  EXPECT_EQ(heavy->sgn, "Sans Black");  // no room in "Sans": its derived group
  EXPECT_FALSE(heavy->nameFlag);
  EXPECT_EQ(m.targetList.first(), regular);  // sorted by weight
}

TEST(CModel, UniqueStylingGroupAndStyleNames) {
  CModel m;
  CTargetItem* a = add(m, makeTarget("Sans", "Regular", "Sans"));
  CTargetItem* b = add(m, makeTarget("Sans", "Light", "Sans Group"));
  b->weightName = "Light";
  add(m, makeTarget("Serif", "Regular", "Taken Elsewhere"));

  m.assignUniqueSGN(b, "Taken Elsewhere", false);  // another family's name is free
  EXPECT_EQ(b->sgn, "Taken Elsewhere");
  m.assignUniqueSGN(b, "Sans", false);  // a sibling's: the derived name
  EXPECT_EQ(b->sgn, "Sans Light");
  EXPECT_FALSE(b->nameFlag);
  // From here the sibling holds the very name that would be derived for the other target, so the
  // next call has to fall back to a number.
  a->weightName = "Light";
  a->sgn = "Sans Light";
  m.assignUniqueSGN(b, "Sans Light", false);  // the derived one is taken too
  EXPECT_EQ(b->sgn, "Sans Light 2");
  EXPECT_TRUE(b->nameFlag);
  // An empty name takes the derived one as it is, without a number, even though the sibling still
  // holds "Sans Light".
  m.assignUniqueSGN(b, "", false);
  EXPECT_EQ(b->sgn, "Sans Light");

  // The numbering above left the flag set; it is cleared so that the check below shows
  // assignUniqueTSN raising it.
  b->nameFlag = false;
  m.assignUniqueTSN(b, "Regular");
  EXPECT_EQ(b->tsn, "Regular 2");
  EXPECT_EQ(b->fullName, "Sans Regular 2");
  EXPECT_TRUE(b->nameFlag);
  m.assignUniqueTSN(b, "");
  EXPECT_EQ(b->tsn, "Light");
  EXPECT_EQ(b->postScriptName, "Sans-Light");
}

// A move rebuilds the full and PostScript names but leaves the styling group alone. Moving within
// the same family derives a new group instead, numbered when a sibling has it: the copy starts in
// "Serif" beside the original and ends in "Serif 2".
TEST(CModel, MoveToFamily) {
  CModel m;
  CTargetItem* a = add(m, makeTarget("Sans", "Regular", "Sans"));
  m.moveToFamily(a, "Serif");
  EXPECT_EQ(a->tfn, "Serif");
  EXPECT_EQ(a->fullName, "Serif Regular");
  EXPECT_EQ(a->postScriptName, "Serif-Regular");
  EXPECT_EQ(a->sgn, "Sans");
  m.moveToFamily(a, "Serif");  // into its own family: a new styling group
  EXPECT_EQ(a->sgn, "Serif");
  CTargetItem* b = add(m, *a);
  m.moveToFamily(b, "Serif");
  EXPECT_EQ(b->sgn, "Serif 2");
  // A null target is accepted.
  m.moveToFamily(nullptr, "Serif");
}

TEST(CModel, NormalizeStyleLinksFillsRegularFirst) {
  const struct {
    std::vector<int> links;
    std::vector<int> normalized;
  } cases[] = {
      {{1, 3}, {0, 1}},        // Italic and Bold Italic only
      {{2}, {0}},              // a lone Bold is the Regular
      {{0, 3}, {0, 1}},        // Bold Italic beside a Regular is its Italic
      {{0, 1, 2, 3}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    // Without apply the links stay and the targets that would change are flagged; with apply they
    // change and no flag is set. For {0, 3} the dry run flags the second target alone, and the
    // real one turns its 3 into 1.
    for (bool apply : {false, true}) {
      CModel m;
      std::vector<CTargetItem*> ts;
      for (int slv : c.links) ts.push_back(add(m, makeTarget("Sans", QString::number(slv), "Sans", slv)));
      m.normalizeStyleLinks(apply);
      for (std::size_t i = 0; i < ts.size(); ++i) {
        EXPECT_EQ(ts[i]->slv, apply ? c.normalized[i] : c.links[i]);
        EXPECT_EQ(ts[i]->nameFlag, !apply && c.links[i] != c.normalized[i]);
      }
    }
  }
}

// A placeholder is redundant once something else keeps its place: a real target in the same group,
// or, when it has no group, another entry of its family. "Serif" has nothing but its placeholder,
// so that one stays. Two of six entries go, and size() counts the single real target.
TEST(CModel, RedundantPlaceholdersGo) {
  CModel m;
  add(m, makeTarget("Sans", "Regular", "Sans"));
  CTargetItem* sameGroup = addPlaceholder(m, "Sans", "Sans");
  CTargetItem* ownGroup = addPlaceholder(m, "Sans", "Sans Extra");
  CTargetItem* emptyFamily = addPlaceholder(m, "Serif", "");
  CTargetItem* emptyBesideGroup = addPlaceholder(m, "Mono", "");
  CTargetItem* groupOnly = addPlaceholder(m, "Mono", "Mono Group");
  m.displayOrder = m.targetList;
  EXPECT_TRUE(m.isPlaceholderRedundant(sameGroup));
  EXPECT_FALSE(m.isPlaceholderRedundant(ownGroup));
  EXPECT_FALSE(m.isPlaceholderRedundant(emptyFamily));
  EXPECT_TRUE(m.isPlaceholderRedundant(emptyBesideGroup));
  EXPECT_FALSE(m.isPlaceholderRedundant(groupOnly));
  m.removeRedundantPlaceholders();
  EXPECT_EQ(m.targetList.size(), 4);
  EXPECT_EQ(m.displayOrder.size(), 4);  // no pointer to a deleted target stays
  EXPECT_EQ(m.size(), 1);
}

// Lets a test select a target through its tile without any widget.
struct Tile : CTargetTile {
  bool selected = false;
  bool isTileSelected() const override { return selected; }
};

// Selection has two sources: b carries its own flag, c is selected through its tile alone.
// selectedCount and removeSelected take in both, while firstSelected, lastSelected and
// selectedTargets report b only.
TEST(CModel, SelectionAndRemoval) {
  CModel m;
  CTargetItem* a = add(m, makeTarget("Sans", "Regular", "Sans"));
  CTargetItem* b = add(m, makeTarget("Sans", "Bold", "Sans", 2, 700));
  CTargetItem* c = add(m, makeTarget("Sans", "Light", "Sans"));
  Tile tile;
  tile.selected = true;
  c->panel = &tile;
  b->selected = true;
  m.displayOrder = {c, b, a};
  EXPECT_EQ(m.selectedCount(), 2);
  EXPECT_EQ(m.firstSelected(), b);
  EXPECT_EQ(m.lastSelected(), b);
  EXPECT_EQ(m.selectedTargets(), QList<CTargetItem*>({b}));
  EXPECT_EQ(m.findById(a->id), a);

  m.removeSelected();
  EXPECT_EQ(m.targetList, QList<CTargetItem*>({a}));
  EXPECT_EQ(b->tsn, "Bold");  // dropped, still alive for the tiles
  m.clearSelection();
  EXPECT_EQ(m.selectedCount(), 0);
}

// The copy holds new target objects under the same ids, so a target can be found again in either
// model by id. The filter and display order stay behind.
TEST(CModel, CopyTakesTheTargetsOnly) {
  CModel m;
  add(m, makeTarget("Sans", "Regular", "Sans"));
  m.filter = "sans";
  m.displayOrder = m.targetList;
  CModel copy(m);
  ASSERT_EQ(copy.targetList.size(), 1);
  EXPECT_NE(copy.targetList[0], m.targetList[0]);
  EXPECT_EQ(copy.targetList[0]->id, m.targetList[0]->id);
  EXPECT_TRUE(copy.filter.isEmpty());
  EXPECT_TRUE(copy.displayOrder.isEmpty());
  m.clear();
  EXPECT_TRUE(m.targetList.isEmpty());
  EXPECT_EQ(m.displayOrder.size(), 1);  // the view's, untouched
}

// Two names that differ only in case are two files.
TEST(CModel, SourceFilesAreFoundByExactPath) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString upper = dir.filePath("Font.ttf");
  const QString lower = dir.filePath("font.ttf");
  // Both files exist on disk, so the miss for the lower-case name comes from comparing paths and
  // not from an absent file, which is checked separately.
  for (const QString& path : {upper, lower}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  CTargetSource::packageCache().clear();
  CModel m;
  ku::Package face = appsupport::makeFace(upper.toStdString(), 0, 3);
  CTargetItem* t = m.addCopy(CTargetItem(&face, nullptr, "Sans", "", "", "", "", "", "", 0));
  EXPECT_EQ(m.findTargetForSource(upper), t);
  // A "." step in the path does not hide the match.
  EXPECT_EQ(m.findTargetForSource(dir.path() + "/./Font.ttf"), t);
  EXPECT_EQ(m.findTargetForSource(lower), nullptr);
  EXPECT_EQ(m.findTargetForSource(dir.filePath("missing.ttf")), nullptr);
  EXPECT_EQ(m.findTargetForSource(QString()), nullptr);
  m.releaseAll();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
