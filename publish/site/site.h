// The results site: static pages, a style sheet, a small script and two map images in site/ of
// the output folder, made from the same run as the documents and the data.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "publish/changes.h"
#include "publish/site/words.h"
#include "publish/station_account.h"
#include "publish/station_book.h"
#include "publish/station_reports.h"
#include "state/state.h"

namespace corvane {

// The folder of a band's station pages, site/<band>/stations/<CALL>.html: apart from the
// program's own pages, so that no callsign names a page that meets one of them in any letter case.
inline constexpr const char* kStationPagesFolder = "stations";

namespace site {
// A band's standings as its page and the index show them, by section.
struct StandingRow {
  std::string place, call, page, points, qsoLines, confirmed, romanian;
};
struct SectionTable {
  std::string title;
  std::vector<StandingRow> rows;
};
struct BandStandings {
  std::string label;
  std::vector<SectionTable> sections;
};
}  // namespace site

class SiteWriter {
 public:
  // `lang`: "ro" or "en" (the site's own words). `maxRows`: the most a station's page gives of
  // each of its lists (its QSOs, in its tables and on its map; its account; its analysis).
  explicit SiteWriter(const std::string& lang, size_t maxRows = kStationListCap);

  // The pages are made in a folder of their own and take site/'s place only when the run is over,
  // so that no page of an earlier run stays and a failed run leaves the earlier site whole.
  void Begin(const ProgramState& st);
  // A band just judged, its lists whole: its page and a page for each of its stations. It only
  // reads the program state, so it may run beside the check reports.
  static constexpr const char* kAddingBand = "writing the results site";
  void AddBand(const ProgramState& st, const JudgedBand& lists, const BandAccount& account,
               const StationBook& book);
  // The index, the shared files, and the site into place; `changes` (when the run compared its
  // results with earlier ones) gives the page of what changed, linked from the index.
  void Finish(ProgramState& st, const Comparison* changes = nullptr);

 private:
  std::string Path(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& text);

  const site::Words* words_;
  size_t maxRows_;
  std::string staging_;     // the folder the pages go into first
  bool ownStaging_ = true;  // staging_ is the site's own, put in place by Finish
  std::vector<site::BandStandings> bands_;
  std::map<std::string, std::string> pages_;  // "144/YO2AAA" -> the page, by band and callsign
  std::atomic<int> written_ = 0;
};

}  // namespace corvane
