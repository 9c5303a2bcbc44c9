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
