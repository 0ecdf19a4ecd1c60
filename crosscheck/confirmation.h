// How well a line of the worked station's log confirms the QSO record being judged: the matching
// pass's one rule, which the submission check also runs on a record and the line its partner would
// have to log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/text.h"
#include "rules/validators.h"
#include "state/qso_fields.h"

namespace corvane {

// Every check right; both callsigns right and one or two other checks wrong is a partial candidate.
inline constexpr int kFullMatch = 15;
inline constexpr int kLeastPartial = 13;

// The error report's texts of the two checks that judge more than equality.
inline constexpr std::string_view kDateTimeError = " Date/time error,";
inline constexpr std::string_view kModeMismatch = " Mode mismatch,";

// The checks that name an item when they fail, in the order the error text lists them.
enum Mismatch : int {
  kMismatchQthOther,
  kMismatchQth,
  kMismatchDateTime,
  kMismatchRstOther,
  kMismatchRst,
  kMismatchSerialOther,
  kMismatchSerial,
  kMismatchMode,
  kMismatchCount
};
inline constexpr std::array<std::string_view, kMismatchCount> kMismatchTexts = {
    " Qth mismatch (other ham),", " Qth mismatch,", kDateTimeError,
    " Rst mismatch (other ham),", " Rst mismatch,", " Serial mismatch (other ham),",
    " Serial mismatch,",          kModeMismatch};

// QSO numbers are equal once leading zeros are stripped from both.
inline bool SameNumber(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  return SameBytes(a, b);
}

// The score (0 to 15) of `line` against `r`: each check that passes adds its weight, each failing
// check that has a message appends it to errorText, in the checks' order, and sets its bit
// (1 << Mismatch) in `mismatches` when given.
inline int ConfirmationScore(const QsoRecord& r, const QsoRecord& line, std::string_view firstDay,
                             std::string_view secondDay, std::string& errorText,
                             uint8_t* mismatches = nullptr) {
  int score = 0;
  // Both callsigns weigh 3 and 4 and name no item; every other check weighs 1.
  score += SameBytes(r[kWorkedCall], line[kOwnCall]) ? 3 : 0;
  score += SameBytes(r[kOwnCall], line[kWorkedCall]) ? 4 : 0;
  auto check = [&](bool pass, Mismatch m) {
    if (pass) {
      ++score;
    } else {
      errorText += kMismatchTexts[m];
      if (mismatches) *mismatches |= static_cast<uint8_t>(1u << m);
    }
  };
  check(SameBytes(r[kOwnLocator], line[kRcvdLocator]), kMismatchQthOther);
  check(SameBytes(r[kRcvdLocator], line[kOwnLocator]), kMismatchQth);
  check(CheckDateTime(r[kDate], line[kDate], firstDay, secondDay, r[kTime], line[kTime]),
        kMismatchDateTime);
  check(SameBytes(r[kSentRst], line[kRcvdRst]), kMismatchRstOther);
  check(SameBytes(r[kRcvdRst], line[kSentRst]), kMismatchRst);
  check(SameNumber(r[kSentNumber], line[kRcvdNumber]), kMismatchSerialOther);
  check(SameNumber(r[kRcvdNumber], line[kSentNumber]), kMismatchSerial);
  check(CheckModeReports(r[kMode], line[kMode], r[kSentRst], line[kSentRst]), kMismatchMode);
  return score;
}

// The record of the line that agrees with `r` on every item: what the worked station logs when it
// logs the QSO exactly (its sent report and number are r's received ones, and so on). Scored
// against it, r loses only what its own fields make impossible to confirm.
std::string PartnerRecord(const QsoRecord& r);

}  // namespace corvane
