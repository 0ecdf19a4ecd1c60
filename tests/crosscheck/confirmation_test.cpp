#include "crosscheck/confirmation.h"

#include <gtest/gtest.h>

#include <string>

#include "crosscheck/qso_fields.h"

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

}  // namespace
}  // namespace corvane
