#include "state/worklist.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WorkList, SortedKeepsOneCopyIgnoringCaseAndSearchesBinary) {
  WorkList l(ListKind::Sorted);
  EXPECT_EQ(l.Add("YO2KQT"), 0);
  EXPECT_EQ(l.Add("DL1ABC"), 0);
  EXPECT_EQ(l.Add("yo2kqt"), -1);
  EXPECT_EQ(l.Add("HA5X"), 1);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], "DL1ABC");
  EXPECT_EQ(l[2], "YO2KQT");
  EXPECT_EQ(l.Find("ha5x"), 1);
  EXPECT_EQ(l.Find("HA5"), -1);
  l.Delete(0);
  EXPECT_EQ(l.Find("YO2KQT"), 1);
}

TEST(WorkList, PlainKeepsOrderAndDuplicates) {
  WorkList l;
  l.Add("B");
  l.Add("A");
  l.Add("B");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_EQ(l.Text(), "B\r\nA\r\nB\r\n");
}

TEST(WorkList, NameLookupFindsFirstMatchIgnoringCase) {
  WorkList l;
  l.Add("no equals sign");
  l.Add("YO2X=1");
  l.Add("=empty name");
  l.Add("yo2x=2");
  EXPECT_EQ(l.IndexOfName("yo2x"), 1);
  EXPECT_EQ(l.IndexOfName("YO2"), -1);
  EXPECT_EQ(l.IndexOfName("no equals sign"), -1);
  EXPECT_EQ(l.IndexOfName(""), 2);
  // The index follows edits: renames, deletions and appends after a lookup.
  l.Put(1, "OTHER=1");
  EXPECT_EQ(l.IndexOfName("YO2X"), 3);
  l.Delete(0);
  EXPECT_EQ(l.IndexOfName("OTHER"), 0);
  EXPECT_EQ(l.IndexOfName("YO2X"), 2);
  l.Add("NEW=9");
  l.Add("new=10");
  EXPECT_EQ(l.IndexOfName("New"), 3);
  l.Clear();
  EXPECT_EQ(l.IndexOfName("NEW"), -1);
  l.Add("NEW=1");
  EXPECT_EQ(l.IndexOfName("NEW"), 0);
}

// Records may hold anything, line ends and empty text included: the offsets, not the CR LF after
// each record, delimit them.
TEST(RecordList, RecordsTextAndCopiesFollowAppendsAndClear) {
  RecordList l;
  EXPECT_EQ(l.Text(), "");
  EXPECT_TRUE(l.Lines().empty());
  EXPECT_EQ(l.Add("B;1"), 0);
  EXPECT_EQ(l.Add(""), 1);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"B;1", ""}));
  EXPECT_EQ(l.Add("a\r\nb"), 2);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.View(1), "");
  EXPECT_EQ(l[2], "a\r\nb");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"B;1", "", "a\r\nb"}));
  EXPECT_EQ(l.Text(), "B;1\r\n\r\na\r\nb\r\n");
  l.Clear();
  EXPECT_TRUE(l.Empty());
  EXPECT_EQ(l.Text(), "");
  EXPECT_TRUE(l.Lines().empty());
  l.Reserve(10, 100);
  l.Add("C");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"C"}));
}

TEST(SetStationField, ReplacesOneFieldOfTheFirstRecord) {
  WorkList l;
  l.Add("CALL1=0;57;0;0;0;0;0;0;0;");
  l.Add("CALL1=0;0;0;0;0;0;0;0;0;");
  SetStationField(l, "call1", 2, "1480");
  EXPECT_EQ(WorkList::ValueOf(l[0]), "0;57;1480;0;0;0;0;0;0;");
  EXPECT_EQ(l[1], "CALL1=0;0;0;0;0;0;0;0;0;");
  SetStationField(l, "CALL1", 8, "4");
  EXPECT_EQ(WorkList::ValueOf(l[0]), "0;57;1480;0;0;0;0;0;4;");
}

TEST(SetStationField, UnknownCallsignOrFieldChangesNothing) {
  WorkList l;
  l.Add(NewStationRecord("A"));
  l.Add(NewStationRecord(""));
  SetStationField(l, "B", 1, "5");
  SetStationField(l, "A", 9, "5");
  SetStationField(l, "A", -1, "5");
  EXPECT_EQ(l[0], "A=0;0;0;0;0;0;0;0;0;");
  EXPECT_EQ(l[1], "=0;0;0;0;0;0;0;0;0;");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Adding many records at once gives the very list that adding them one by one gives: the order,
// and of records equal but for case the one added first.
TEST(WorkList, AddAllIsAddOneByOne) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"YO2KQT"},
      {"yo5abc", "DL1X", "YO5ABC", "ha5x", "dl1x", "OK1A", "yo5Abc"},
      {"B", "a", "A", "b", "c", "C", "a"},
  };
  for (const ListKind kind : {ListKind::Sorted, ListKind::Plain}) {
    for (const auto& records : cases) {
      WorkList one(kind), all(kind);
      one.Add("dl1x");  // already there before: it stays
      all.Add("dl1x");
      for (const std::string& r : records) one.Add(r);
      all.AddAll(records);
      EXPECT_EQ(all.Lines(), one.Lines());
      for (const std::string& r : records) EXPECT_EQ(all.Find(r), one.Find(r)) << r;
    }
  }
}

}  // namespace
}  // namespace corvane
