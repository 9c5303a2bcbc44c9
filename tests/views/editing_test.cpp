#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "viewsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using viewsupport::add;
using viewsupport::Harness;
using viewsupport::Modes;

namespace {

// Two families as the tests need them:
//   Alpha: group "Sans" (Regular, Bold), group "Text" (Regular);
//   Beta:  group "Serif" (Regular, Italic, Bold; Bold Italic empty) and a
//          group "Sans" of its own (Regular).
// Targets are found again by id: undo and redo replace the objects.
enum Id { kAlphaSans = 1, kAlphaBold, kAlphaText, kBetaRegular, kBetaItalic, kBetaBold, kBetaSans };

struct Fixture {
  Harness h;
  explicit Fixture(int width = 640, int height = 1200) {
    h.view->resize(width, height);
    add(h.model, "Alpha", "Regular", "Sans", 0);
    add(h.model, "Alpha", "Bold", "Sans", 2, 700);
    add(h.model, "Alpha", "Text", "Text", 0);
    add(h.model, "Beta", "Regular", "Serif", 0);
    add(h.model, "Beta", "Italic", "Serif", 1);
    add(h.model, "Beta", "Bold", "Serif", 2, 700);
    add(h.model, "Beta", "Sans", "Sans", 0);
    for (CTargetItem* t : h.model.targetList) {
      t->width = 5;
      t->slopeName = t->slv % 2 ? "Italic" : "Plain";
    }
    h.model.organize(true, true);
    h.widget->updateModel();
  }
  CTargetItem* target(int id) const { return h.model.findById(id); }
  CTargetItemPanel* tile(int id) const { return dynamic_cast<CTargetItemPanel*>(target(id)->panel); }
  CFontFamilyPanel* family(const QString& name) const { return h.view->root->findFamilyPanel(name); }
  CStylingGroupPanel* group(const QString& familyName, const QString& name) const {
    if (CFontFamilyPanel* f = family(familyName))
      for (CStylingGroupPanel* g : f->groups)
        if (g->name == name) return g;
    return nullptr;
  }
};

// Every target's names and values, in a fixed order, for before/after
// comparisons across undo and redo.
QStringList state(const CModel& model) {
  QStringList out;
  for (const CTargetItem* t : model.targetList)
    out << QString("%1|%2|%3|%4|%5|%6|%7|%8")
               .arg(t->id)
               .arg(t->tfn, t->sgn, t->tsn)
               .arg(t->slv)
               .arg(t->weight)
               .arg(t->width)
               .arg(t->slopeName);
  out.sort();
  return out;
}

// What the view shows: families with their boxes and the targets per slot.
QStringList shown(const CIconView& view) {
  QStringList out;
  for (CFontFamilyPanel* f : view.root->families)
    for (CStylingGroupPanel* g : f->groups)
      for (CTargetItemPanel* tile : g->tiles)
        out << QString("%1/%2/%3:%4").arg(f->familyName, g->name).arg(tile->slot).arg(tile->target ? tile->target->id : 0);
  return out;
}

// Delivers the editor's queued calls.
void deliverQueued() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// Finishes the open editor with a text, as focus loss does (Return would
// refuse an empty text through the validator).
void finishWith(Fixture& f, const QString& text) {
  QLineEdit* editor = f.h.view->editor;
  ASSERT_FALSE(editor->isHidden());
  editor->setText(text);
  emit editor->editingFinished();
  deliverQueued();
}

// A drag event as the view builds them: content position, move action, no
// data, the left button and the drop's modifiers.
template <typename Event>
Event dragEvent(const QPoint& pos, Qt::KeyboardModifiers mods) {
  return Event(pos, Qt::MoveAction, nullptr, Qt::LeftButton, mods);
}

// Drags the selection onto an item: enter, then drop. Returns whether the
// item accepted the entry.
bool dropOn(CViewItem* item, Qt::KeyboardModifiers mods) {
  const QPoint p = item->rect.center();
  auto enter = dragEvent<QDragEnterEvent>(p, mods);
  enter.ignore();
  item->dragEnterEvent(&enter);
  if (!enter.isAccepted()) return false;
  auto drop = dragEvent<QDropEvent>(p, mods);
  item->dropEvent(&drop);
  return true;
}

// The zone to the right of the family's last box.
CFontFamilyDropTarget* rightZone(CFontFamilyPanel* family) {
  for (CFontFamilyDropTarget* z : family->dropZones)
    if (z->index == family->groups.size() && z->marker.height() > z->marker.width()) return z;
  return nullptr;
}

// Chooses an entry of the menu that the next modal exec shows; an empty
// label closes it without a choice. `seen` gets the checked weight, width
// and slope labels as the menu opened.
// The answer tells, once the menu has closed, whether the entry was found
// and chosen.
std::shared_ptr<bool> chooseInNextMenu(const QString& label, QStringList* seen = nullptr) {
  auto chosen = std::make_shared<bool>(false);
  QTimer::singleShot(0, [label, seen, chosen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    if (seen)
      for (QActionGroup* g : {CTargetItemPanel::weightGroup, CTargetItemPanel::widthGroup, CTargetItemPanel::slopeGroup})
        *seen << (g->checkedAction() ? g->checkedAction()->text() : QString());
    if (label.isEmpty()) {
      menu->close();
      return;
    }
    for (QAction* a : menu->actions()) {
      if (a->text() == label) {
        menu->setActiveAction(a);
        *chosen = true;
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      if (QMenu* sub = a->menu())
        for (QAction* b : sub->actions())
          if (b->text() == label) {
            // Open the submenu from the keyboard, then choose in it.
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Right);
            QTimer::singleShot(0, [sub, b, chosen] {
              sub->setActiveAction(b);
              *chosen = true;
              QTest::keyClick(sub, Qt::Key_Return);
            });
            return;
          }
    }
    menu->close();
  });
  return chosen;
}

// Clicks the weight number of an icon-mode tile.
void clickWeight(Fixture& f, int id) {
  CTargetItemPanel* tile = f.tile(id);
  ASSERT_NE(tile, nullptr);
  const QPoint p = tile->weightRect().center() - f.h.view->scrollOffset();
  QTest::mouseClick(f.h.view, Qt::LeftButton, Qt::NoModifier, p);
}

}  // namespace

TEST(ListEditing, EveryViewChangeIsOneUndoStep) {
  const QString forty = "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijk";
  ASSERT_EQ(forty.size(), 40);
  struct Case {
    const char* name;
    int mode;
    std::function<void(Fixture&)> act;
    const char* text;
    std::function<void(Fixture&)> check;
  };
  const Case cases[] = {
      {"family renamed to 40 characters keeps 31", 0,
       [&](Fixture& f) {
         f.h.widget->editTFN("Alpha");
         QLineEdit* editor = f.h.view->editor;
         ASSERT_FALSE(editor->isHidden());
         EXPECT_EQ(editor->text(), "Alpha");
         editor->clear();
         QTest::keyClicks(editor, forty);
         // Return sends returnPressed and editingFinished: the second call
         // finds no sender and changes nothing more.
         QTest::keyClick(editor, Qt::Key_Return);
         deliverQueued();
       },
       "Change Family Name",
       [&](Fixture& f) {
         for (int id : {kAlphaSans, kAlphaBold, kAlphaText}) EXPECT_EQ(f.target(id)->tfn, forty.left(31));
         EXPECT_EQ(f.target(kBetaRegular)->tfn, "Beta");
         EXPECT_NE(f.family(forty.left(31)), nullptr);
         EXPECT_TRUE(f.h.view->editor->isHidden());
       }},
      {"family renamed to an empty name", 0,
       [](Fixture& f) {
         f.h.widget->editTFN("Alpha");
         finishWith(f, "");
       },
       "Change Family Name",
       [](Fixture& f) {
         for (int id : {kAlphaSans, kAlphaBold, kAlphaText}) EXPECT_EQ(f.target(id)->tfn, "");
         for (int id : {kBetaRegular, kBetaItalic, kBetaBold, kBetaSans}) EXPECT_EQ(f.target(id)->tfn, "Beta");
       }},
      {"group rename leaves the other family's group of that name", 0,
       [](Fixture& f) {
         f.h.widget->editSGN("Alpha", f.target(kAlphaBold));
         EXPECT_EQ(f.h.view->editor->text(), "Sans");
         finishWith(f, "Grotesk");
       },
       "Change Group Name",
       [](Fixture& f) {
         EXPECT_EQ(f.target(kAlphaSans)->sgn, "Grotesk");
         EXPECT_EQ(f.target(kAlphaBold)->sgn, "Grotesk");
         EXPECT_EQ(f.target(kAlphaText)->sgn, "Text");
         EXPECT_EQ(f.target(kBetaSans)->sgn, "Sans");
         EXPECT_NE(f.group("Alpha", "Grotesk"), nullptr);
         EXPECT_NE(f.group("Beta", "Sans"), nullptr);
       }},
      {"style name from a double click on the tile's label", 0,
       [](Fixture& f) {
         const QPoint p = f.tile(kAlphaText)->styleNameRect().center() - f.h.view->scrollOffset();
         QTest::mouseDClick(f.h.view, Qt::LeftButton, Qt::NoModifier, p);
         EXPECT_EQ(f.h.view->editor->text(), "Text");
         finishWith(f, "Book");
       },
       "Change Style Name",
       [](Fixture& f) { EXPECT_EQ(f.target(kAlphaText)->tsn, "Book"); }},
      {"group name from a list row's column", 1,
       [](Fixture& f) {
         // A row wide enough for two columns; the paint decides them.
         ASSERT_NE(f.tile(kBetaSans), nullptr);
         f.h.view->picture();
         ASSERT_TRUE(f.tile(kBetaSans)->twoColumns);
         const QPoint p = f.tile(kBetaSans)->groupNameRect().center() - f.h.view->scrollOffset();
         QTest::mouseDClick(f.h.view, Qt::LeftButton, Qt::NoModifier, p);
         EXPECT_EQ(f.h.view->editor->text(), "Sans");
         finishWith(f, "Grotesk");
       },
       "Change Group Name",
       [](Fixture& f) {
         EXPECT_EQ(f.target(kBetaSans)->sgn, "Grotesk");
         EXPECT_EQ(f.target(kAlphaSans)->sgn, "Sans");
       }},
      {"tile dropped on another family's empty Bold Italic slot", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.tile(kAlphaText));
         CTargetItemPanel* slot = f.group("Beta", "Serif")->tiles.at(3);
         ASSERT_EQ(slot->target, nullptr);
         ASSERT_TRUE(dropOn(slot, Qt::NoModifier));
       },
       "Move Target",
       [](Fixture& f) {
         CTargetItem* t = f.target(kAlphaText);
         EXPECT_EQ(t->tfn, "Beta");
         EXPECT_EQ(t->sgn, "Serif");
         EXPECT_EQ(t->slv, 3);
         EXPECT_EQ(f.group("Beta", "Serif")->tiles.at(3)->target, t);
         EXPECT_EQ(f.h.model.targetList.size(), 7);
       }},
      {"with Alt the drop links a copy", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.tile(kAlphaText));
         ASSERT_TRUE(dropOn(f.group("Beta", "Serif")->tiles.at(3), Qt::AltModifier));
       },
       "Copy Target",
       [](Fixture& f) {
         ASSERT_EQ(f.h.model.targetList.size(), 8);
         // A copy of every field, the identifier too: two targets carry it.
         QStringList carriers;
         for (const CTargetItem* t : f.h.model.targetList)
           if (t->id == kAlphaText) carriers << QString("%1/%2/%3").arg(t->tfn, t->sgn).arg(t->slv);
         carriers.sort();
         EXPECT_EQ(carriers, QStringList({"Alpha/Text/0", "Beta/Serif/3"}));
         CTargetItem* copy = f.group("Beta", "Serif")->tiles.at(3)->target;
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(copy->tfn, "Beta");
       }},
      {"two tiles of two boxes dropped on the right zone", 0,
       [](Fixture& f) {
         CFontFamilyPanel* beta = f.family("Beta");
         CFontFamilyDropTarget* zone = rightZone(beta);
         ASSERT_NE(zone, nullptr);
         const int index = zone->index;
         f.h.view->selection.set(f.tile(kAlphaSans)).add(f.tile(kAlphaText));
         ASSERT_EQ(f.h.view->selection.selectedTiles().size(), 2);
         // Before the rebuild: both new boxes at the zone's index, the later
         // tile's box first, each showing its target in its slot.
         bool seen = false;
         f.h.beforeRebuild = [&] {
           seen = true;
           ASSERT_EQ(beta->groups.size(), index + 2);
           EXPECT_EQ(beta->groups.at(index)->name, "Text");
           EXPECT_EQ(beta->groups.at(index + 1)->name, "Sans");
           EXPECT_EQ(beta->groups.at(index)->tiles.at(0)->target, f.target(kAlphaText));
           EXPECT_TRUE(f.h.view->selection.items.isEmpty());
         };
         ASSERT_TRUE(dropOn(zone, Qt::NoModifier));
         f.h.beforeRebuild = nullptr;
         EXPECT_TRUE(seen);
       },
       "Move Target",
       [](Fixture& f) {
         EXPECT_EQ(f.target(kAlphaSans)->tfn, "Beta");
         EXPECT_EQ(f.target(kAlphaText)->tfn, "Beta");
         EXPECT_EQ(f.target(kAlphaBold)->tfn, "Alpha");
         EXPECT_NE(f.group("Beta", "Text"), nullptr);
       }},
      {"a whole box dropped on another family's zone", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.group("Alpha", "Sans"));
         ASSERT_EQ(f.h.view->selection.selectedGroups().size(), 1);
         ASSERT_TRUE(dropOn(f.family("Beta")->dropZones.first(), Qt::NoModifier));
       },
       "Move Target",
       [](Fixture& f) {
         EXPECT_EQ(f.target(kAlphaSans)->tfn, "Beta");
         EXPECT_EQ(f.target(kAlphaBold)->tfn, "Beta");
         EXPECT_EQ(f.target(kAlphaText)->tfn, "Alpha");
         EXPECT_EQ(f.h.model.targetList.size(), 7);
       }},
      {"a whole box copied with Alt", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.group("Alpha", "Sans"));
         ASSERT_TRUE(dropOn(f.family("Beta")->dropZones.first(), Qt::AltModifier));
       },
       "Copy Target",
       [](Fixture& f) {
         ASSERT_EQ(f.h.model.targetList.size(), 9);
         EXPECT_EQ(f.h.model.targets("Alpha", QString()).size(), 3);
         EXPECT_EQ(f.h.model.targets("Beta", QString()).size(), 6);
       }},
      {"style-link button", 1,
       [](Fixture& f) {
         f.h.view->picture();
         CTargetItemPanel* row = f.tile(kBetaSans);
         ASSERT_TRUE(row->buttonsShown);
         QTest::mouseClick(f.h.view, Qt::LeftButton, Qt::NoModifier,
                           row->buttonRect(1).center() - f.h.view->scrollOffset());
       },
       "Change Style Code", [](Fixture& f) { EXPECT_EQ(f.target(kBetaSans)->slv, 1); }},
      {"the parameters menu's width submenu", 0,
       [](Fixture& f) {
         chooseInNextMenu("Condensed");
         clickWeight(f, kBetaBold);
       },
       "Change Parameters",
       [](Fixture& f) {
         EXPECT_EQ(f.target(kBetaBold)->width, 3);
         EXPECT_EQ(f.target(kBetaBold)->weight, 700);
       }},
      {"Oblique from a list row's slope icon stores the label", 1,
       [](Fixture& f) {
         f.h.view->picture();
         CTargetItemPanel* row = f.tile(kBetaSans);
         ASSERT_TRUE(row->iconsShown);
         chooseInNextMenu("Oblique");
         QTest::mouseClick(f.h.view, Qt::LeftButton, Qt::NoModifier,
                           row->iconRect(2).center() - f.h.view->scrollOffset());
       },
       "Change Parameters", [](Fixture& f) { EXPECT_EQ(f.target(kBetaSans)->slopeName, "Oblique"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes modes(c.mode, 1);
    Fixture f;
    const QStringList before = state(f.h.model);
    const QStringList viewBefore = shown(*f.h.view);
    c.act(f);
    ASSERT_EQ(f.h.undoStack.count(), 1);
    EXPECT_EQ(f.h.undoStack.text(0), c.text);
    c.check(f);
    const QStringList after = state(f.h.model);
    const QStringList viewAfter = shown(*f.h.view);
    EXPECT_NE(after, before);
    f.h.undoStack.undo();
    EXPECT_EQ(state(f.h.model), before);
    EXPECT_EQ(shown(*f.h.view), viewBefore);
    f.h.undoStack.redo();
    EXPECT_EQ(state(f.h.model), after);
    EXPECT_EQ(shown(*f.h.view), viewAfter);
    c.check(f);
  }
}

TEST(ListEditing, NoChangeRecordsNoStep) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(Fixture&)> act;
  };
  const Case cases[] = {
      {"the current style-link button", 1,
       [](Fixture& f) {
         f.h.view->picture();
         CTargetItemPanel* row = f.tile(kBetaItalic);
         QTest::mouseClick(f.h.view, Qt::LeftButton, Qt::NoModifier,
                           row->buttonRect(1).center() - f.h.view->scrollOffset());
         // Not consumed: the click selected the row.
         EXPECT_TRUE(f.tile(kBetaItalic)->selected);
       }},
      {"the weight already checked", 0,
       [](Fixture& f) {
         auto chosen = chooseInNextMenu("Bold");
         clickWeight(f, kBetaBold);
         EXPECT_TRUE(*chosen);
       }},
      {"the width already checked", 0,
       [](Fixture& f) {
         auto chosen = chooseInNextMenu("Normal");
         clickWeight(f, kBetaItalic);
         EXPECT_TRUE(*chosen);
       }},
      {"the slope already checked", 0,
       [](Fixture& f) {
         auto chosen = chooseInNextMenu("Italic");
         clickWeight(f, kBetaItalic);
         EXPECT_TRUE(*chosen);
       }},
      {"a menu closed without a choice", 0,
       [](Fixture& f) {
         chooseInNextMenu("");
         clickWeight(f, kBetaItalic);
       }},
      {"a list row's width menu closed without a choice", 1,
       [](Fixture& f) {
         f.h.view->picture();
         CTargetItemPanel* row = f.tile(kBetaBold);
         ASSERT_TRUE(row->iconsShown);
         QStringList seen;
         chooseInNextMenu("", &seen);
         QTest::mouseClick(f.h.view, Qt::LeftButton, Qt::NoModifier,
                           row->iconRect(1).center() - f.h.view->scrollOffset());
         // The menu showed the row's values; the click then selected it.
         EXPECT_EQ(seen, QStringList({"Bold", "Normal", "Plain"}));
         EXPECT_TRUE(f.tile(kBetaBold)->selected);
       }},
      {"a drop on a slot that holds a target", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.tile(kAlphaText));
         EXPECT_FALSE(dropOn(f.group("Beta", "Serif")->tiles.at(0), Qt::NoModifier));
       }},
      {"a drop of two tiles on an empty slot", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.tile(kAlphaText)).add(f.tile(kAlphaSans));
         EXPECT_FALSE(dropOn(f.group("Beta", "Serif")->tiles.at(3), Qt::NoModifier));
       }},
      {"a drop on a zone the drag never entered", 0,
       [](Fixture& f) {
         f.h.view->selection.set(f.tile(kAlphaText));
         CFontFamilyDropTarget* zone = rightZone(f.family("Beta"));
         auto drop = dragEvent<QDropEvent>(zone->rect.center(), Qt::NoModifier);
         zone->dropEvent(&drop);
       }},
      {"a second finish after the editor was taken", 0,
       [](Fixture& f) {
         f.h.widget->editTFN("Alpha");
         QLineEdit* editor = f.h.view->editor;
         // Scrolling gives the editor up without applying it.
         f.h.view->onVScroll(1);
         EXPECT_TRUE(editor->isHidden());
         EXPECT_FALSE(f.family("Alpha")->nameRow->editing);
         editor->setText("Gamma");
         emit editor->editingFinished();
         deliverQueued();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes modes(c.mode, 1);
    Fixture f;
    const QStringList before = state(f.h.model);
    QSignalSpy changing(f.h.widget.get(), &CIconViewWidget::modelChanging);
    c.act(f);
    EXPECT_EQ(f.h.undoStack.count(), 0);
    EXPECT_EQ(changing.count(), 0);
    EXPECT_EQ(state(f.h.model), before);
  }
}

TEST(ListEditing, EditorsAndTheirNames) {
  Modes modes(0, 1);
  Fixture f;
  QLineEdit* editor = f.h.view->editor;
  // Names no family or group has open nothing; neither does a null target.
  f.h.widget->editTFN("Gamma");
  EXPECT_TRUE(editor->isHidden());
  f.h.widget->editSGN("Alpha", nullptr);
  EXPECT_TRUE(editor->isHidden());
  f.h.widget->editSGN("Gamma", f.target(kAlphaSans));
  EXPECT_TRUE(editor->isHidden());
  // The editor takes typed name characters and refuses the others.
  f.h.widget->editSGN("Beta", f.target(kBetaSans));
  ASSERT_FALSE(editor->isHidden());
  EXPECT_EQ(editor->text(), "Sans");
  EXPECT_TRUE(f.group("Beta", "Sans")->editing);
  EXPECT_EQ(editor->selectedText(), "Sans");
  editor->clear();
  QTest::keyClicks(editor, "My Sans_2-b/.");
  // A key QTest has no name for, sent with its text.
  QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
  QApplication::sendEvent(editor, &accent);
  EXPECT_EQ(editor->text(), "My Sans_2-b");
  EXPECT_TRUE(editor->styleSheet().contains("color: rgba(255, 255, 255, 255)"));
  // The name band lies under the editor, one pixel in and two up.
  const QRect band = f.group("Beta", "Sans")->nameBand().translated(-f.h.view->scrollOffset());
  EXPECT_EQ(editor->geometry(), band.adjusted(1, -2, 0, 0));
  // The family row's editor over the name, left-aligned.
  f.h.widget->editTFN("Beta");
  EXPECT_FALSE(f.group("Beta", "Sans")->editing);
  EXPECT_TRUE(f.family("Beta")->nameRow->editing);
  EXPECT_EQ(editor->text(), "Beta");
  EXPECT_TRUE(editor->alignment() & Qt::AlignLeft);
  // The name row's font is 17 pixels, its editor's too.
  EXPECT_EQ(editor->font().pixelSize(), 17);
  // Drawn over the row, the editor shows its text in white on the row's
  // grey (the rgba style sheet is read; an unread one would draw black).
  {
    QImage image = f.h.view->picture();
    QPainter painter(&image);
    editor->render(&painter, editor->pos());
    painter.end();
    ASSERT_TRUE(image.save(QDir::currentPath() + "/views_name_editor.png"));
    int white = 0, dark = 0;
    const QRect g = editor->geometry();
    for (int y = g.top(); y <= g.bottom(); ++y)
      for (int x = g.left(); x <= g.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
        if (c.lightness() < 60) ++dark;
      }
    EXPECT_GT(white, 20);
    EXPECT_EQ(dark, 0);
  }
  // An unchanged name is still applied: one step, names as they were.
  const QStringList before = state(f.h.model);
  finishWith(f, "Beta");
  ASSERT_EQ(f.h.undoStack.count(), 1);
  EXPECT_EQ(f.h.undoStack.text(0), "Change Family Name");
  EXPECT_EQ(state(f.h.model), before);
  EXPECT_FALSE(f.family("Beta")->nameRow->editing);
}

TEST(ListEditing, DroppedTileIsDrawnInItsNewSlot) {
  Modes modes(0, 1);
  Fixture f;
  // A sample picture of one colour that nothing else in the view has.
  const QColor sample(20, 140, 60);
  QPixmap picture(zoomed(80), zoomed(80));
  picture.fill(sample);
  f.target(kAlphaText)->source.iconImage = picture;
  f.h.widget->updateModel();
  f.h.view->selection.set(f.tile(kAlphaText));
  ASSERT_TRUE(dropOn(f.group("Beta", "Serif")->tiles.at(3), Qt::NoModifier));
  const QImage image = f.h.view->picture();
  ASSERT_TRUE(image.save(QDir::currentPath() + "/views_slot_drop.png"));
  // The Beta box "Serif", found by its colour at its margin.
  CStylingGroupPanel* box = f.group("Beta", "Serif");
  ASSERT_NE(box, nullptr);
  const QRect r = box->rect;
  EXPECT_EQ(image.pixelColor(r.left() + 4, r.top() + 20), QColor(100, 100, 100));
  EXPECT_EQ(image.pixelColor(r.right() - 4, r.bottom() - 2), QColor(100, 100, 100));
  // The sample's colour stands in exactly the Bold Italic square: right
  // column, lower row of the box.
  QRect found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == sample) found |= QRect(x, y, 1, 1);
  const QRect boldItalic(r.left() + zoomed(11) + zoomed(80) + zoomed(12),
                         r.top() + zoomed(3) + zoomed(24) + zoomed(80) + zoomed(17) + zoomed(6), zoomed(80), zoomed(80));
  EXPECT_TRUE(boldItalic.contains(found)) << found.x() << "," << found.y() << " " << found.width() << "x"
                                          << found.height();
  EXPECT_GT(found.width() * found.height(), zoomed(80) * zoomed(60));
  // Alpha's "Text" box is gone with its only target.
  EXPECT_EQ(f.group("Alpha", "Text"), nullptr);
}

TEST(ParametersMenu, ChecksNearestWeightAndKeepsUnmatchedGroups) {
  Modes modes(0, 1);
  Fixture f;
  // 940 is past Black's end at 925: both open with "Extra Black".
  for (double weight : {940.0, 950.0}) {
    SCOPED_TRACE(weight);
    f.target(kBetaBold)->weight = weight;
    f.h.widget->updateModel();
    QStringList seen;
    chooseInNextMenu("", &seen);
    clickWeight(f, kBetaBold);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0), "Extra Black");
    EXPECT_EQ(seen.at(1), "Normal");
    EXPECT_EQ(seen.at(2), "Plain");
  }
  EXPECT_EQ(f.h.undoStack.count(), 0);
  // Checks of groups without a match stay; reading gives the labels and the
  // width class, not the entries' data.
  CTargetItemPanel::checkParameters("Oblique", 150, 3);
  CTargetItemPanel::checkParameters("upright", 151, 400);
  double weight = 0, width = 0;
  QString slope;
  CTargetItemPanel::readParameters(weight, width, slope);
  EXPECT_EQ(weight, 200);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(slope, "Oblique");
  CTargetItemPanel::checkParameters("ITALIC", 926, 9.5);
  CTargetItemPanel::readParameters(weight, width, slope);
  EXPECT_EQ(weight, 950);
  EXPECT_EQ(width, 9);
  EXPECT_EQ(slope, "Italic");
  // Applying the target's own values is no change.
  CTargetItem* t = f.target(kBetaItalic);
  EXPECT_FALSE(CTargetItemPanel::applyParameters(f.tile(kBetaItalic), t->slopeName, t->weight, t->width));
  EXPECT_FALSE(CTargetItemPanel::applyParameters(nullptr, "Plain", 400, 5));
  EXPECT_EQ(f.h.undoStack.count(), 0);
}

TEST(ListEditing, GroupEditorOfATypographicListIsTheRowsColumn) {
  // One nameless list per family: the row's group-name column renames.
  Modes modes(1, 0);
  Fixture f;
  f.h.view->picture();
  f.h.widget->editSGN("Beta", f.target(kBetaSans));
  EXPECT_EQ(f.h.view->editor->text(), "Sans");
  EXPECT_EQ(f.tile(kBetaSans)->editedField, 2);
  finishWith(f, "Grotesk");
  EXPECT_EQ(f.target(kBetaSans)->sgn, "Grotesk");
  EXPECT_EQ(f.target(kBetaRegular)->sgn, "Serif");
  ASSERT_EQ(f.h.undoStack.count(), 1);
  EXPECT_EQ(f.h.undoStack.text(0), "Change Group Name");
}

}}  // namespace KESTREL_UNITY_ID
