#include "crosscheck/confirmation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/text.h"
#include "state/qso_fields.h"
#include "tests/crosscheck/band_helper.h"

namespace corvane {
namespace {

constexpr const char* kRecord =
    "YO2AAA;1;KN05PS;230506;1500;YO3BBB;2;599;001;579;012;EX;KN34AK;300;";

TEST(PartnerRecord, MirrorsEveryItemOfTheQso) {
  const std::string partner = PartnerRecord(QsoRecord(kRecord));
  EXPECT_EQ(partner, "YO3BBB;1;KN34AK;230506;1500;YO2AAA;2;579;012;599;001;EX;KN05PS;300;");
  EXPECT_EQ(PartnerRecord(QsoRecord(partner)), kRecord);
}

// Scored against its exact partner a record can fail only the checks its own fields decide, and
// then with the error report's texts, in the report's order.
TEST(ConfirmationScore, AgainstItsPartnerOnlyItsOwnFieldsFail) {
  struct Case {
    const char* what;
    std::string record;
    int score;
    std::string text;
  };
  const auto with = [](const char* date, const char* time, const char* mode, const char* sent,
                       const char* rcvd) {
    return std::string("YO2AAA;1;KN05PS;") + date + ";" + time + ";YO3BBB;" + mode + ";" + sent +
           ";001;" + rcvd + ";012;;KN34AK;300;";
  };
  const Case cases[] = {
      {"clean", kRecord, 15, ""},
      {"the last minute of the contest", with("230507", "1359", "1", "59", "57"), 15, ""},
      {"before the start", with("230506", "1359", "1", "59", "57"), 14, " Date/time error,"},
      {"after the end", with("230507", "1400", "1", "59", "57"), 14, " Date/time error,"},
      {"a day after the contest", with("230508", "1500", "1", "59", "57"), 14, " Date/time error,"},
      {"no such time", with("230506", "2460", "1", "59", "57"), 14, " Date/time error,"},
      {"mode not accepted", with("230506", "1500", "3", "59", "57"), 14, " Mode mismatch,"},
      {"CW with a sent RS", with("230506", "1500", "2", "59", "579"), 14, " Mode mismatch,"},
      {"SSB with a received RST", with("230506", "1500", "1", "59", "579"), 14, " Mode mismatch,"},
      {"both", with("", "1500", "", "59", "57"), 13, " Date/time error, Mode mismatch,"},
  };
  for (const Case& c : cases) {
    const QsoRecord r(c.record);
    const std::string partner = PartnerRecord(r);
    std::string text;
    EXPECT_EQ(ConfirmationScore(r, QsoRecord(partner), "230506", "230507", text), c.score)
        << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

// The partner's line is the line the pass itself needs: in a band where every worked station's log
// holds exactly the partner of the QSO, the pass confirms the QSOs the score accepts and reports
// each other one with the score's texts.
TEST(PartnerRecord, ThePassConfirmsWhatTheScoreAcceptsAndReportsTheRestWithItsTexts) {
  const char* const dates[] = {"230506", "230507", "230508", "23050", "2305066"};
  const char* const times[] = {"1500", "1359", "1400", "0000", "2400", "150", "1A00"};
  struct Mode {
    const char *mode, *sent, *rcvd;
  };
  const Mode modes[] = {{"1", "59", "57"},  {"2", "599", "579"}, {"6", "59", "59"},
                        {"2", "59", "579"}, {"1", "59", "579"},  {"3", "59", "57"},
                        {"", "59", "57"}};
  testing::Band band;
  std::vector<std::string> records, ownLines;
  for (const char* date : dates)
    for (const char* time : times)
      for (const Mode& m : modes) {
        const std::string worked = "YO5B" + std::to_string(records.size());
        const std::string fields = std::string(date) + ";" + time + ";" + worked + ";" + m.mode +
                                   ";" + m.sent + ";001;" + m.rcvd + ";002;;KN34AK;1;";
        ownLines.push_back(fields + ";;;");
        records.push_back("YO2AAA;1;KN05PS;" + fields);
        const std::string partner = PartnerRecord(QsoRecord(records.back()));
        // The partner's log line: its record without the callsign, category and locator the
        // load puts in front.
        const size_t lineStart = partner.find(';', partner.find(';', partner.find(';') + 1) + 1);
        band.AddLog(0, worked + ".EDI", worked, "KN34AK", "SOSB",
                    {partner.substr(lineStart + 1) + ";;"});
      }
  band.AddRaw(
      0, "A.EDI",
      testing::EdiLog({.call = "YO2AAA", .locator = "KN05PS", .section = "SOSB"}, ownLines));
  const JudgedBand lists = band.Judge(0);
  const std::vector<std::string>& confirmed = lists.confirmed.Lines();
  const std::vector<std::string>& errors = lists.errors.Lines();

  int counted = 0;
  for (const std::string& record : records) {
    const QsoRecord r(record);
    const std::string partner = PartnerRecord(r);
    std::string text;
    const bool accepted =
        ConfirmationScore(r, QsoRecord(partner), "230506", "230507", text) == kFullMatch;
    std::string echo;
    for (int f = kDate; f <= kRcvdNumber; ++f) echo += std::string(r[f]) + ";";
    const bool isConfirmed =
        std::any_of(confirmed.begin(), confirmed.end(),
                    [&](const std::string& l) { return l.rfind(echo + ";KN34AK;", 0) == 0; });
    EXPECT_EQ(isConfirmed, accepted) << record;
    if (!accepted) {
      EXPECT_NE(std::find(errors.begin(), errors.end(), echo + ";KN34AK;1;" + text), errors.end())
          << record << text;
    }
    counted += accepted;
  }
  // Two times on each contest day, in modes 1, 2 and 6.
  EXPECT_EQ(counted, 2 * 2 * 3);
}

}  // namespace
}  // namespace corvane
