#include "appmodel/batchlog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "qstringprint.h"

namespace { namespace KESTREL_UNITY_ID {

// Lines sort by the item they were logged in and by its outcome; the stream
// holds every line again afterwards, in the order logged.
TEST(BatchLog, GroupsLinesPerItemByOutcome) {
  std::stringstream stream;
  BatchLog log(stream);
  stream << "before any item\n";
  log.beginItem();
  stream << "OS/2: code pages derived\n" << "tables not written: 'FFTM'\n";
  log.endItem("Demo Bold", false);
  log.beginItem();
  log.endItem("Quiet", false);  // logged nothing: no group
  log.beginItem();
  stream << "Error: cannot create the file /x/Demo.ttf.tmp\n";
  log.endItem("Demo Regular", true);
  log.beginItem();
  stream << "one more note\n";
  log.endItem("Demo Italic", false);
  stream << "after the last item\n";
  log.finish();

  EXPECT_EQ(log.errors(), "Demo Regular:\nError: cannot create the file /x/Demo.ttf.tmp\n");
  EXPECT_EQ(log.notes(),
            "before any item\n"
            "\n"
            "Demo Bold:\nOS/2: code pages derived\ntables not written: 'FFTM'\n"
            "\n"
            "Demo Italic:\none more note\n"
            "\n"
            "after the last item\n");
  EXPECT_EQ(log.noteCount(), 5);
  EXPECT_EQ(stream.str(),
            "before any item\nOS/2: code pages derived\ntables not written: 'FFTM'\n"
            "Error: cannot create the file /x/Demo.ttf.tmp\none more note\nafter the last item\n");
  // The stream goes on after what it holds.
  stream << "later\n";
  EXPECT_EQ(stream.str().substr(stream.str().size() - 6), "later\n");
}

// Items nest (a member of an archive inside the archive's item): the
// member's lines are its own, the enclosing item keeps what came before and
// after it; lines logged later under a heading that has a group (a font
// prepared after it was read) join that group.
TEST(BatchLog, NestedItemsAndLaterLinesOfAHeading) {
  std::stringstream stream;
  BatchLog log(stream);
  log.beginItem();
  stream << "archive note 1\n";
  log.beginItem();
  stream << "member refused\n";
  log.endItem("fonts.zip:Broken.ttf", true);
  log.beginItem();
  stream << "member note\n";
  log.endItem("fonts.zip:Good.ttf", false);
  stream << "archive note 2\n";
  log.endItem("fonts.zip", false);
  log.beginItem();
  stream << "prepared\n";
  log.endItem("fonts.zip:Good.ttf", false);
  log.finish();

  EXPECT_EQ(log.errors(), "fonts.zip:Broken.ttf:\nmember refused\n");
  EXPECT_EQ(log.notes(),
            "fonts.zip:Good.ttf:\nmember note\nprepared\n"
            "\n"
            "fonts.zip:\narchive note 1\narchive note 2\n");
  EXPECT_EQ(log.noteCount(), 4);
  EXPECT_EQ(stream.str(), "archive note 1\nmember refused\nmember note\narchive note 2\nprepared\n");
}

TEST(BatchLog, QuietBatchHasNeitherErrorsNorNotes) {
  std::stringstream stream;
  BatchLog log(stream);
  log.beginItem();
  log.endItem("A", true);
  log.finish();
  EXPECT_TRUE(log.errors().isEmpty());
  EXPECT_TRUE(log.notes().isEmpty());
  EXPECT_EQ(log.noteCount(), 0);
  EXPECT_TRUE(stream.str().empty());
}

}}  // namespace KESTREL_UNITY_ID
