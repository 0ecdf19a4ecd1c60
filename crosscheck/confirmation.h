// How well a line of the worked station's log confirms the QSO record being judged: the matching
// pass's one rule, which the submission check also runs on a record and the line its partner would
// have to log.
#pragma once

#include <string>
#include <string_view>

#include "crosscheck/qso_fields.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

// Every check right; both callsigns right and one or two other checks wrong is a partial candidate.
inline constexpr int kFullMatch = 15;
inline constexpr int kLeastPartial = 13;

// The error report's texts of the two checks that judge more than equality.
inline constexpr std::string_view kDateTimeError = " Date/time error,";
inline constexpr std::string_view kModeMismatch = " Mode mismatch,";

// QSO numbers are equal once leading zeros are stripped from both.
inline bool SameNumber(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  return SameBytes(a, b);
}

// The score (0 to 15) of `line` against `r`: each check that passes adds its weight, each failing
// check that has a message appends it to errorText, in the checks' order.
inline int ConfirmationScore(const QsoRecord& r, const QsoRecord& line, std::string_view firstDay,
                             std::string_view secondDay, std::string& errorText) {
  int score = 0;
  auto check = [&](bool pass, int weight, std::string_view message) {
    if (pass)
      score += weight;
    else
      errorText += message;
  };
  check(SameBytes(r[kWorkedCall], line[kOwnCall]), 3, {});
  check(SameBytes(r[kOwnCall], line[kWorkedCall]), 4, {});
  check(SameBytes(r[kOwnLocator], line[kRcvdLocator]), 1, " Qth mismatch (other ham),");
  check(SameBytes(r[kRcvdLocator], line[kOwnLocator]), 1, " Qth mismatch,");
  check(CheckDateTime(r[kDate], line[kDate], firstDay, secondDay, r[kTime], line[kTime]), 1,
        kDateTimeError);
  check(SameBytes(r[kSentRst], line[kRcvdRst]), 1, " Rst mismatch (other ham),");
  check(SameBytes(r[kRcvdRst], line[kSentRst]), 1, " Rst mismatch,");
  check(SameNumber(r[kSentNumber], line[kRcvdNumber]), 1, " Serial mismatch (other ham),");
  check(SameNumber(r[kRcvdNumber], line[kSentNumber]), 1, " Serial mismatch,");
  check(CheckModeReports(r[kMode], line[kMode], r[kSentRst], line[kSentRst]), 1, kModeMismatch);
  return score;
}

// The record of the line that agrees with `r` on every item: what the worked station logs when it
// logs the QSO exactly (its sent report and number are r's received ones, and so on). Scored
// against it, r loses only what its own fields make impossible to confirm.
std::string PartnerRecord(const QsoRecord& r);

}  // namespace corvane
