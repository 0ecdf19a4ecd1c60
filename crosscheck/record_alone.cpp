/*
 * Scores one QSO record against the line built for a partner that logged it exactly, and turns the
 * checks that still fail into a readable explanation. With a contest given, its two days are used.
 * Without one, the record's own date is tried as a first and as a second day. The resulting text
 * is then split at its commas, and date and mode failures get a hint worked out from the record's
 * fields.
 */
#include "crosscheck/record_alone.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "crosscheck/confirmation.h"
#include "platform/cp1253.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

std::optional<std::chrono::sys_days> DayOf(std::string_view yymmdd) {
  if (yymmdd.size() != 6 || !IsAllDigits(yymmdd)) return std::nullopt;
  const auto number = [&](size_t at) { return static_cast<int>(ToNumber(yymmdd.substr(at, 2))); };
  const std::chrono::year_month_day d{std::chrono::year{2000 + number(0)},
                                      std::chrono::month{static_cast<unsigned>(number(2))},
                                      std::chrono::day{static_cast<unsigned>(number(4))}};
  // Without this check the conversion would roll an impossible day over: "230229" would become 1
  // March 2023, while "240229" is a real day and passes.
  if (!d.ok()) return std::nullopt;
  return std::chrono::sys_days{d};
}

ContestDays DaysFrom(std::chrono::sys_days first) {
  const std::chrono::year_month_day d{first};
  return ContestDaysOf({static_cast<int>(d.year()), static_cast<int>(unsigned(d.month())),
                        static_cast<int>(unsigned(d.day()))});
}

// The texts the error report gives a record against a partner that logged the QSO exactly.
std::string Unconfirmable(const QsoRecord& r, const ContestDays& days) {
  const std::string partner = PartnerRecord(r);
  std::string text;
  // The returned score is dropped; only the text written to the last argument is used, and it
  // stays empty when no check fails.
  ConfirmationScore(r, QsoRecord(partner), days.first, days.second, text);
  return text;
}

// A date that is no calendar day cannot be a contest day; ";" can never be a field, so the check
// fails with its own text.
std::string UnconfirmableAnyContest(const QsoRecord& r) {
  const auto day = DayOf(r[kDate]);
  if (!day) return Unconfirmable(r, {";", ";"});
  std::string best;
  // For "240302" this tries contests starting on 240302 and on 240301. The first try always fills
  // the result, and the second replaces it only when its text is strictly shorter.
  for (const std::chrono::sys_days first : {*day, *day - std::chrono::days{1}}) {
    std::string text = Unconfirmable(r, DaysFrom(first));
    if (first == *day || text.size() < best.size()) best = std::move(text);
  }
  return best;
}

// An error report's text without its blank and comma: " Mode mismatch," -> "Mode mismatch".
std::string_view NameOf(std::string_view reportText) {
  reportText = TrimView(reportText);
  if (!reportText.empty() && reportText.back() == ',') reportText.remove_suffix(1);
  return reportText;
}

std::string ModeHint(const QsoRecord& r) {
  const std::string_view mode = r[kMode];
  if (mode != "1" && mode != "2" && mode != "6")
    return mode.empty() ? "no mode"
                        : "mode " + QuotedLogValue(mode) + " is not 1 (SSB), 2 (CW) or 6 (FM)";
  // Mode 2 needs three characters and the others two, so mode 2 with "59" sent and "599" received
  // names only the sent report.
  const size_t need = mode == "2" ? 3 : 2;
  std::string wrong;
  for (const auto& [what, report] : {std::pair{"sent", r[kSentRst]}, {"received", r[kRcvdRst]}})
    if (report.size() != need)
      wrong += std::string(wrong.empty() ? "" : ", ") + what + " " + QuotedLogValue(report);
  return "mode " + std::string(mode) +
         (mode == "2"   ? " (CW)"
          : mode == "1" ? " (SSB)"
                        : " (FM)") +
         " needs reports of " + std::to_string(need) + " characters: " + wrong;
}

std::string DateTimeHint(const QsoRecord& r, const std::optional<ContestDays>& contest) {
  // If some contest could hold this date and time, they are well formed and only the given
  // contest's days rule them out.
  if (contest && UnconfirmableAnyContest(r).find(kDateTimeError) == std::string::npos)
    return "outside the contest, " + contest->first + " 14:00 to " + contest->second + " 13:59";
  return "date " + QuotedLogValue(r[kDate]) + " or time " + QuotedLogValue(r[kTime]) + " malformed";
}

}  // namespace

ContestDays ContestDaysOf(const CalendarDate& firstDay) {
  RunSettings s;
  ApplyContestDate(s, firstDay);
  return {s.contestDate, s.secondDay};
}

NeverConfirmed JudgeRecordAlone(const QsoRecord& r, const std::optional<ContestDays>& contest) {
  NeverConfirmed out;
  out.errorReport = contest ? Unconfirmable(r, *contest) : UnconfirmableAnyContest(r);
  for (const std::string& part : Explode(",", out.errorReport)) {
    const std::string_view name = TrimView(part);
    // The comma ending each text leaves an empty last part.
    if (name.empty()) continue;
    if (!out.explanation.empty()) out.explanation += "; ";
    out.explanation += name;
    // The parts are already trimmed and cut at the comma, so the constant must lose both too
    // before they can match.
    if (name == NameOf(kDateTimeError))
      out.explanation += " (" + DateTimeHint(r, contest) + ")";
    else if (name == NameOf(kModeMismatch))
      out.explanation += " (" + ModeHint(r) + ")";
  }
  return out;
}

}  // namespace corvane
