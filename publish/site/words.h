// The site's own words, in Romanian (the contest's language) or English. The documents' own texts
// (section titles, remarks) are never translated: the site shows them as the documents print them.
#pragma once

#include <string_view>

namespace corvane::site {

struct Words {
  const char* lang;  // for the html element
  const char *results, *contest, *bands, *band, *nationalRanking, *worldRanking, *bandRankings,
      *documents, *place, *callsign, *points, *total, *qsoLines, *confirmed, *romanian, *summary,
      *qsos, *checkable, *notInLog, *nearMatch, *doubles, *noLog, *unique, *map, *mapOf,
      *qsosPerHour, *hour, *distances, *distance, *longest, *worked, *locator, *date, *time,
      *account, *analysis, *confirmedQsos, *lostQsos, *remark, *station, *section, *club, *name,
      *stations, *share, *firstDay, *noStations, *figures,  // figures: the charts' heading
      *leftOut, *everyOne,  // a huge log's page: its QSO lines left out, where all of them are
      *preliminary, *appealsUntil, *final_,  // the results' status
      *madeAt, *byRun,                       // every page's last line
      *warnings, *whatToDo,                  // the index's banner of the run's warnings
      *changes, *changesSince, *before, *after, *moved, *causes, *notRanked, *noChanges;
  // What to do about a warning of the kind ("contest_date", ...); a general word for another.
  const char* (*advice)(const char* kind);
};

// "ro" (the default) or "en"; null for another.
const Words* WordsFor(std::string_view lang);

}  // namespace corvane::site
