// Every word of an entrant's report, one table per language (Romanian and English).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "publish/lost_qso.h"
#include "publish/report_language.h"

namespace corvane {

struct ReportTexts {
  std::string_view lang;  // "ro", "en"
  std::string_view title, reportOf, contestDate, made, runId, preliminary, final;
  std::string_view station, callsign, locator, sectionWritten, categoryRanked;
  std::string_view standings, band, place, points, qsoLines, confirmed, romanian, claimed, checked,
      errorRate, notRanked;
  std::string_view multiband, category, national, world, total, notInMultiband;
  std::string_view bandHeading;  // "{band} MHz"
  std::string_view noLost, lostHeading, lostCount, moreLost;
  std::array<std::string_view, kLostReasonCount> reasons;
  std::string_view yourLine, otherLine, noLineNamesYou, nearestLine, minutesApart, sameMinute,
      checkRemark, noLogOthers, uniqueNoOther, doubleOf, costOther;
  std::string_view item, yours, theirs;
  std::array<std::string_view, 8> items;  // by QsoItem
  std::string_view costOthersHeading, costOthersCount;
  std::string_view analysisHeading;
  std::string_view page;  // "Page {page} of {pages}"
  std::string_view scoreStands;
};

const ReportTexts& TextsOf(ReportLanguage language);

// `pattern` with each "{name}" replaced by its value, in order of the pairs given.
std::string Fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string>> values);

}  // namespace corvane
