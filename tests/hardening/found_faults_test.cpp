// Inputs found while hardening: the faults they showed, mended, and the double rule they tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "intake/loader.h"
#include "pdf/pdf.h"
#include "rules/text.h"
#include "tests/hardening/contest.h"

namespace corvane::hardening {
namespace {

// A ";" in a header value would shift every field of the log's records; an "=" in a callsign
// would split its station records' names.
TEST(HeaderValues, SeparatorsKeepEveryRecordInShape) {
  struct Row {
    const char* call;
    const char* locator;
  };
  const Row rows[] = {
      {"YO9;ODD", "KN15AA"},
      {"YO9ODD", "KN15;AA"},
      {"YO9=ODD", "KN15AA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " " + row.locator);
    Contest c;
    c.AddGoodPair();
    c.Write("ODD.EDI", Log(row.call, row.locator, "SOSB", {Qso("YO2AAA", "KN05PS")}));
    ApplyBandItem(c.st.settings, 0);
    LoadLogs(c.st);
    for (const std::string& record : c.st.lists.QsoList.Lines())
      EXPECT_EQ(CountChar(record, ';'), 14) << record;

    ASSERT_EQ(c.Run(), "");
    // The odd station ranks like any other: its own category, its one QSO line, nothing confirmed.
    std::vector<std::string> odd;
    for (const std::string& line : c.st.lists.BandResults[0].Lines())
      if (line.find("YO2AAA") == std::string::npos && line.find("YO5BBB") == std::string::npos)
        odd = Words(line);
    ASSERT_EQ(odd.size(), 6u);
    EXPECT_EQ(odd[0], "SOSB");
    EXPECT_EQ(odd[3], "1");
    EXPECT_EQ(odd[4], "0");
  }
}

// Every further full match of a counted pair is a double, record by record: two logs that each
// repeat one QSO n times give each side n - 1 doubles on its first record and n on every other.
// The count grows with the square of the repeats; it is the rule, and the committee sees it all.
TEST(Doubles, RepeatedQsoOnBothSidesGivesADoubleForEveryFurtherFullMatch) {
  constexpr int kRepeats = 4;
  Contest c;
  std::string a = Log("YO2AAA", "KN05PS", "SOSB", {}), b = Log("YO5BBB", "KN17UB", "SOSB", {});
  for (int i = 0; i < kRepeats; ++i) {
    a += Qso("YO5BBB", "KN17UB") + "\r\n";
    b += Qso("YO2AAA", "KN05PS") + "\r\n";
  }
  c.Write("A.EDI", a);
  c.Write("B.EDI", b);
  ASSERT_EQ(c.Run(), "");
  EXPECT_EQ(c.Vld("YO2AAA"), 1);
  EXPECT_EQ(c.Vld("YO5BBB"), 1);
  const std::vector<std::string> errors = c.Twin("Lista_Erori_144.pdf");
  const auto doubles = std::count_if(errors.begin(), errors.end(), [](const std::string& l) {
    return l.find(" Double, already counted") != std::string::npos;
  });
  EXPECT_EQ(doubles, 2 * (kRepeats * kRepeats - 1));
}

// A large band's check report passes 32,767 pages, where a flat page list has broken PDF writers.
// that.
TEST(LongDocuments, MoreThan32767PagesAreWritten) {
  Contest c;
  TJPFpdf doc;
  doc.SetFont(FontStyle::Regular, 8);
  for (int i = 0; i < 32800; ++i) doc.AddPage();
  doc.Output(c.Out("long.pdf"));
  EXPECT_EQ(doc.PageCount(), 32800);
  EXPECT_GT(fs::file_size(c.Out("long.pdf")), 0u);
}

}  // namespace
}  // namespace corvane::hardening
