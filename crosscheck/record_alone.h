// One QSO record judged alone, as a log arrives: scored by the cross-check against the line its
// partner would log if it logged the QSO exactly, it loses only what its own fields make
// impossible to confirm.
#pragma once

#include <optional>
#include <string>

#include "state/qso_fields.h"
#include "state/state.h"

namespace corvane {

// The contest's two days, YYMMDD, as the run settings give them for a picked first day.
struct ContestDays {
  std::string first, second;
};
ContestDays ContestDaysOf(const CalendarDate& firstDay);

// What no line of the other log can make right.
struct NeverConfirmed {
  std::string errorReport;  // the error report's texts, as it prints them; "" when confirmable
  std::string explanation;  // each check's name with a hint: "Mode mismatch (mode 7 is not ...)"
};

// Without a contest, a date and time pass when some contest could hold them (the record's date
// being its first or its second day).
NeverConfirmed JudgeRecordAlone(const QsoRecord& r, const std::optional<ContestDays>& contest);

}  // namespace corvane
