#include "publish/site/site.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "crosscheck/analysis.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "platform/share_out.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "publish/log_text.h"
#include "publish/run_folder.h"
#include "publish/site/charts.h"
#include "publish/site/html.h"
#include "publish/site/map.h"
#include "publish/site/notices.h"
#include "publish/station_reports.h"
#include "ranking/documents.h"
#include "ranking/multiband.h"
#include "ranking/sections.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

using site::AppendEscaped;
using site::AppendNumber;

// Log text for a page: UTF-8 kept, anything else read as the reports read it.
std::string Text(std::string_view bytes) {
  return NameToUtf8(bytes);
}

bool IsAsciiText(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Text of a log escaped into the page, in that log's character set when given; ASCII (nearly
// every field of a QSO) without a copy.
void AppendText(std::string& out, std::string_view bytes, const LogCharsets* charsets = nullptr,
                std::string_view call = {}) {
  if (IsAsciiText(bytes))
    AppendEscaped(out, bytes);
  else
    AppendEscaped(out, charsets ? charsets->Text(bytes, call) : NameToUtf8(bytes));
}

void TextCell(std::string& out, std::string_view bytes, const LogCharsets* charsets = nullptr,
              std::string_view call = {}) {
  out += "<td>";
  AppendText(out, bytes, charsets, call);
  out += "</td>";
}

// Station pages by callsign, found from a field of a record without a copy.
struct CallHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PageOfCall = std::unordered_map<std::string, std::string, CallHash, std::equal_to<>>;

void Cell(std::string& out, std::string_view utf8, bool number = false) {
  out += number ? "<td class=\"n\">" : "<td>";
  AppendEscaped(out, utf8);
  out += "</td>";
}

void HeadCell(std::string& out, std::string_view utf8, bool number = false) {
  out += number ? "<th class=\"n\">" : "<th>";
  AppendEscaped(out, utf8);
  out += "</th>";
}

// A link to a page of the site, its text escaped.
void Link(std::string& out, std::string_view href, std::string_view utf8) {
  out += "<a href=\"";
  AppendEscaped(out, href);
  out += "\">";
  AppendEscaped(out, utf8);
  out += "</a>";
}

// A callsign from a log, linked to its station's page when it has one (`folder` before its name:
// the stations' folder, seen from the page the link is on).
void CallLink(std::string& out, const PageOfCall& pageOf, std::string_view call,
              std::string_view folder) {
  const auto page = pageOf.find(call);
  if (page == pageOf.end()) return AppendText(out, call);
  out += "<a href=\"";
  AppendEscaped(out, folder);
  AppendEscaped(out, page->second);
  out += "\">";
  AppendText(out, call);
  out += "</a>";
}

// `numbersFrom5`: the fifth column on are numbers (set right by the style sheet rather than by a
// class on each of thousands of cells).
void BeginTable(std::string& out, std::string_view caption, bool sortable = true,
                bool numbersFrom5 = false) {
  out += !sortable      ? "<div class=\"scroll\"><table>"
         : numbersFrom5 ? "<div class=\"scroll\"><table class=\"sortable n5\">"
                        : "<div class=\"scroll\"><table class=\"sortable\">";
  if (!caption.empty()) {
    out += "<caption>";
    AppendEscaped(out, caption);
    out += "</caption>";
  }
  out += "\n";
}

void EndTable(std::string& out) {
  out += "</tbody></table></div>\n";
}

// The hour of the contest a QSO falls in (0: 14:00 of the first day ... 23: 13:00 of the second),
// or -1 outside it.
int ContestHour(const QsoRecord& r, const RunSettings& s) {
  const std::string_view time = r[kTime];
  if (time.size() != 4 || !IsAllDigits(time)) return -1;
  const int hour = (time[0] - '0') * 10 + (time[1] - '0');
  if (hour > 23) return -1;
  if (r[kDate] == s.contestDate && hour >= 14) return hour - 14;
  if (r[kDate] == s.secondDay && hour < 14) return hour + 10;
  return -1;
}

struct LongQso {
  int32_t distance = 0;
  int record = 0;
};

}  // namespace

SiteWriter::SiteWriter(const std::string& lang, size_t maxRows)
    : words_(site::WordsFor(lang)), maxRows_(maxRows) {
  if (!words_) throw std::invalid_argument("no site language \"" + lang + "\"");
}

std::string SiteWriter::Path(const std::string& relative) const {
  return JoinPath(staging_, relative);
}

void SiteWriter::Write(const std::string& relative, const std::string& text) {
  WriteFileQuickly(Path(relative), text);
  ++written_;
}

void SiteWriter::Begin(const ProgramState& st) {
  // Inside the run's staging folder, which takes its place with the run's other outputs; without
  // one, a folder of the temporary files' prefix of its own (what a killed run leaves is cleared
  // by the next).
  ownStaging_ = st.record.staging.empty();
  staging_ = ownStaging_ ? st.OutputPath(TempFolderName("site")) : st.StagedPath(kSiteFolder);
  // What a killed run of the same process number left there would be put in place with ours.
  if (const Status removed = RemoveTree(staging_); !removed)
    throw std::runtime_error("Cannot remove the folder \"" + staging_ + "\": " + removed.Why());
  if (const Status made = MakeFolders(staging_); !made)
    throw std::runtime_error("Cannot make the folder \"" + staging_ + "\": " + made.Why());
}

namespace {

// A band's standings by section, the calls linked to their pages (`pagePrefix` before each name).
void Standings(std::string& out, const site::Words& w, const site::BandStandings& band,
               const std::string& pagePrefix) {
  for (const site::SectionTable& t : band.sections) {
    BeginTable(out, Text(t.title));
    out += "<thead><tr>";
    HeadCell(out, w.place, true);
    HeadCell(out, w.callsign);
    HeadCell(out, w.points, true);
    HeadCell(out, w.qsoLines, true);
    HeadCell(out, w.confirmed, true);
    HeadCell(out, w.romanian, true);
    out += "</tr></thead><tbody>\n";
    for (const site::StandingRow& row : t.rows) {
      out += "<tr>";
      Cell(out, row.place, true);
      out += "<td>";
      if (row.page.empty())
        AppendEscaped(out, row.call);
      else
        Link(out, pagePrefix + row.page, row.call);
      out += "</td>";
      Cell(out, row.points, true);
      Cell(out, row.qsoLines, true);
      Cell(out, row.confirmed, true);
      Cell(out, row.romanian, true);
      out += "</tr>\n";
    }
    EndTable(out);
  }
}

// What a band's pages read, gathered once: the band just judged, its stations' book and pages, and
// one pass over its records.
struct BandWork {
  const ProgramState& st;
  const JudgedBand& lists;
  const StationBook& book;
  const site::Words& w;
  size_t maxRows;
  std::string label;
  const RecordList& qsos;
  LogCharsets charsets;
  std::unordered_map<std::string, const FileRecord*> logOf;
  PageOfCall pageOf;  // by callsign: its page's name in the stations' folder
  std::unordered_map<std::string_view, std::vector<int>> recordsOf;
  std::array<long long, 24> hours{};
  std::vector<long long> hundreds;  // confirmed QSOs by distance, 100 km a bin
  std::vector<LongQso> longest;
  std::string banner, footer;  // every page's first and last words about the results

  BandWork(const ProgramState& state, const JudgedBand& l, const StationBook& b,
           const site::Words& words, size_t rows)
      : st(state),
        lists(l),
        book(b),
        w(words),
        maxRows(rows),
        label(state.settings.bandLabel),
        qsos(l.qsos),
        charsets(state.record.intake.empty()
                     ? LogCharsets()
                     : LogCharsets(state.record.intake.back(), state.settings.logCharset)),
        banner(site::StatusBanner(words, state.settings.contest)),
        footer(site::PageFooter(words, state.record.runId)) {
    for (const StationEntry& s : book.Stations()) pageOf[s.share.call] = s.fileName + ".html";
    if (!st.record.intake.empty())
      for (const FileRecord& f : st.record.intake.back().files)
        if (f.fate == FileFate::Read && !f.callsign.empty()) logOf.try_emplace(f.callsign, &f);
    // One pass over the records: each station's, the hours, the distances, the longest QSOs.
    for (int i = 0; i < qsos.Count(); ++i) {
      const QsoOutcome& o = lists.outcomes[static_cast<size_t>(i)];
      if (!o.Has(QsoOutcome::kJudged)) continue;
      const QsoRecord r(qsos.View(i), kTime);
      recordsOf[r[kOwnCall]].push_back(i);
      if (const int h = ContestHour(r, st.settings); h >= 0) ++hours[static_cast<size_t>(h)];
      if (!o.Has(QsoOutcome::kCounted)) continue;
      const size_t bin = static_cast<size_t>(std::min(o.distance, 2999)) / 100;
      if (hundreds.size() <= bin) hundreds.resize(bin + 1);
      ++hundreds[bin];
      longest.push_back({o.distance, i});
      if (longest.size() > 40) {
        std::sort(longest.begin(), longest.end(), [](const LongQso& a, const LongQso& b) {
          return a.distance != b.distance ? a.distance > b.distance : a.record < b.record;
        });
        longest.resize(10);
      }
    }
    std::sort(longest.begin(), longest.end(), [](const LongQso& a, const LongQso& b) {
      return a.distance != b.distance ? a.distance > b.distance : a.record < b.record;
    });
    if (longest.size() > 10) longest.resize(10);
  }

  const std::vector<int>& RecordsOf(const std::string& call) const {
    static const std::vector<int> none;
    const auto it = recordsOf.find(call);
    return it == recordsOf.end() ? none : it->second;
  }
};

// A row of a station's QSO tables.
struct QsoRow {
  std::string_view date, time, worked, locator;
  int record;
};
// A square's four characters in one number that sorts as they do.
using Square = uint32_t;

// A block of a station report's lines under a heading, as text set as it is (the report's two
// opening lines left out: the heading stands for them).
void AppendBlock(std::string& page, std::string_view heading,
                 const std::vector<std::string>& lines) {
  page += "<h2>";
  AppendEscaped(page, heading);
  page += "</h2>\n<pre>";
  for (size_t i = 2; i < lines.size(); ++i) {
    AppendEscaped(page, Text(lines[i]));
    page += '\n';
  }
  page += "</pre>\n";
}

// A station page's heading: the log's header texts, its standings, its account and analysis.
void AppendStationHead(std::string& page, const BandWork& b, const StationEntry& station,
                       const StationLines& stationLines) {
  const site::Words& w = b.w;
  const std::string& label = b.label;
  const std::string& call = station.share.call;
  const LogCharsets& charsets = b.charsets;
  const auto& logOf = b.logOf;
  const std::vector<int>& places = b.book.Places();
  site::BeginPage(page, w.lang, Text(call) + " - " + label + " MHz", "../../");
  page += b.banner;
  page += "<nav><a href=\"../../index.html\">";
  AppendEscaped(page, w.results);
  page += "</a><a href=\"../index.html\">";
  AppendEscaped(page, label + " MHz");
  page += "</a></nav>\n<h1>";
  AppendEscaped(page, Text(call));
  page += "</h1>\n";
  if (const auto log = logOf.find(call); log != logOf.end()) {
    const FileRecord& f = *log->second;
    page += "<dl>\n";
    const std::pair<const char*, const std::string*> texts[] = {{w.callsign, &f.callText},
                                                                {w.locator, &f.locatorText},
                                                                {w.section, &f.sectionText},
                                                                {w.club, &f.club},
                                                                {w.name, &f.operatorName}};
    for (const auto& [what, text] : texts) {
      if (text->empty()) continue;
      page += "<dt>";
      AppendEscaped(page, what);
      page += "</dt><dd>";
      AppendEscaped(page, charsets.Text(*text, call));
      page += "</dd>\n";
    }
    page += "</dl>\n";
  }
  // Its standing lines, as the band's page gives them.
  for (const size_t i : station.share.ranked) {
    const RankedStation& r = b.lists.ranked[i];
    const Section section = SectionOf(r.line);
    if (section == Section::None) continue;
    page += "<p>";
    AppendEscaped(page, Text(BandSectionTitle(section, label)));
    page += ": ";
    AppendEscaped(page, std::string(w.place) + " " + std::to_string(places[i]) + ", " + w.points +
                            " " + std::to_string(r.points) + ", " + w.confirmed + " " +
                            std::to_string(r.confirmed));
    page += "</p>\n";
  }
  if (!stationLines.account.empty()) AppendBlock(page, w.account, stationLines.account);
  if (b.lists.analysis) AppendBlock(page, w.analysis, stationLines.analysis);
}

// The station's QSOs as its tables and map show them: the first maxRows of them, so that a page
// stays a page whatever the log's size; what is left out is said.
std::vector<QsoRow> StationRows(std::string& page, const BandWork& b, const std::string& call) {
  const site::Words& w = b.w;
  const std::string& label = b.label;
  const std::vector<int>& records = b.RecordsOf(call);
  std::vector<QsoRow> rows;
  for (size_t i = 0; i < records.size() && i < b.maxRows; ++i) {
    const QsoRecord r(b.qsos.View(records[i]));
    rows.push_back({r[kDate], r[kTime], r[kWorkedCall], r[kRcvdLocator], records[i]});
  }
  if (records.size() > rows.size()) {
    page += "<p>";
    AppendEscaped(page, w.leftOut);
    page += ' ';
    AppendNumber(page, static_cast<long long>(records.size() - rows.size()));
    page += ". ";
    AppendEscaped(page, std::string(w.everyOne) + " Lista_OK_" + label + ".pdf, Lista_Erori_" +
                            label + ".pdf.");
    page += "</p>\n";
  }
  return rows;
}

// The map of a station's QSOs: a line to each station worked, confirmed or not.
void AppendStationMap(std::string& page, const BandWork& b, const std::string& call,
                      const std::vector<QsoRow>& rows, std::vector<Square>& squaresHere) {
  const site::Words& w = b.w;
  const std::vector<int>& records = b.RecordsOf(call);
  std::string confirmedPath, lostPath;
  squaresHere.clear();
  std::vector<site::MapPoint> around;
  site::MapPoint home;
  bool homeShown = false;
  const auto addSquare = [&](std::string_view locator) {
    Square sq = 0;
    for (size_t c = 0; c < 4; ++c) {
      const unsigned char ch = c < locator.size() ? static_cast<unsigned char>(locator[c]) : 0;
      sq = sq << 8 | (ch >= 'a' && ch <= 'z' ? ch - 32u : ch);
    }
    squaresHere.push_back(sq);
  };
  if (!records.empty()) {
    const std::string_view own = QsoRecord(b.qsos.View(records.front()), kOwnLocator)[kOwnLocator];
    homeShown = site::Project(own, home);
    if (homeShown) {
      addSquare(own);
      around.push_back(home);
    }
  }
  for (const QsoRow& row : rows) {
    site::MapPoint p;
    if (!homeShown || !site::Project(row.locator, p)) continue;
    addSquare(row.locator);
    around.push_back(p);
    std::string& path = b.lists.outcomes[static_cast<size_t>(row.record)].Has(QsoOutcome::kCounted)
                            ? confirmedPath
                            : lostPath;
    site::AppendLine(path, home, p);
  }
  if (homeShown) {
    page += "<h2>";
    AppendEscaped(page, w.map);
    page += "</h2>\n";
    const site::MapBox box = site::BoxAround(around);
    site::BeginMap(page, "../../", std::string(w.map) + " " + Text(call), box);
    for (const auto& [path, cls] : {std::pair{&confirmedPath, "qso"}, {&lostPath, "qso lost"}}) {
      if (path->empty()) continue;
      page += "<path class=\"";
      page += cls;
      page += "\" d=\"";
      page += *path;
      page += "\"/>\n";
    }
    std::sort(squaresHere.begin(), squaresHere.end());
    squaresHere.erase(std::unique(squaresHere.begin(), squaresHere.end()), squaresHere.end());
    site::BeginSquareLabels(page, box);
    for (const Square sq : squaresHere) {
      const char locator[6] = {static_cast<char>(sq >> 24),
                               static_cast<char>(sq >> 16 & 0xff),
                               static_cast<char>(sq >> 8 & 0xff),
                               static_cast<char>(sq & 0xff),
                               'M',
                               'M'};
      site::AppendSquareLabel(page, std::string_view(locator, 6), box);
    }
    site::EndSquareLabels(page);
    site::AppendMark(page, home, Text(call), box, true);
    site::EndMap(page);
  }
}

// A station's QSOs, confirmed and not, with their remarks.
void AppendStationQsos(std::string& page, const BandWork& b, const std::string& call,
                       const std::vector<QsoRow>& rows) {
  const site::Words& w = b.w;
  for (const bool counted : {true, false}) {
    page += "<h2>";
    AppendEscaped(page, counted ? w.confirmedQsos : w.lostQsos);
    page += "</h2>\n";
    BeginTable(page, {}, true, counted);
    page += "<thead><tr>";
    for (const char* head : {w.date, w.time, w.worked, w.locator}) HeadCell(page, head);
    if (counted) {
      HeadCell(page, w.distance, true);
      HeadCell(page, w.points, true);
    } else {
      HeadCell(page, w.remark);
    }
    page += "</tr></thead><tbody>\n";
    for (const QsoRow& row : rows) {
      const QsoOutcome& o = b.lists.outcomes[static_cast<size_t>(row.record)];
      if (o.Has(QsoOutcome::kCounted) != counted) continue;
      page += "<tr>";
      TextCell(page, row.date, &b.charsets, call);
      TextCell(page, row.time, &b.charsets, call);
      page += "<td>";
      CallLink(page, b.pageOf, row.worked, "");
      page += "</td>";
      TextCell(page, row.locator, &b.charsets, call);
      if (counted) {
        page += "<td>";
        AppendNumber(page, o.distance);
        page += "</td><td>";
        AppendNumber(page, static_cast<long long>(o.distance) * b.st.settings.bandMultiplier);
        page += "</td>";
      } else {
        std::string remarks;
        for (uint32_t e = 0; e < o.errorCount; ++e) {
          const std::string_view entry = b.lists.errors.View(static_cast<int>(o.firstError + e));
          // The remark after the QSO echo: eleven fields, each ended by ";".
          size_t at = 0;
          for (int f = 0; f < 11 && at != std::string_view::npos; ++f) {
            at = entry.find(';', at);
            if (at != std::string_view::npos) ++at;
          }
          if (!remarks.empty()) remarks += "; ";
          std::string_view remark =
              TrimView(at == std::string_view::npos ? entry : entry.substr(at));
          if (!remark.empty() && remark.back() == ',') remark.remove_suffix(1);
          remarks += remark;
        }
        TextCell(page, remarks);
      }
      page += "</tr>\n";
    }
    EndTable(page);
  }
}

// The band's page: its summary, standings, map of stations, charts and longest QSOs.
std::string BandPage(const BandWork& b, const site::BandStandings& band,
                     const BandAccount& account) {
  const site::Words& w = b.w;
  const std::string& label = b.label;
  const RecordList& qsos = b.qsos;
  const auto& recordsOf = b.recordsOf;
  const auto& hours = b.hours;
  const auto& hundreds = b.hundreds;
  const auto& longest = b.longest;
  // The band's page.
  std::string page;
  page.reserve(1 << 20);
  site::BeginPage(page, w.lang, label + " MHz - " + w.results, "../");
  page += b.banner;
  page += "<nav><a href=\"../index.html\">";
  AppendEscaped(page, w.results);
  page += "</a></nav>\n<h1>";
  AppendEscaped(page, std::string(w.band) + " " + label + " MHz");
  page += "</h1>\n<h2>";
  AppendEscaped(page, w.summary);
  page += "</h2>\n";
  const BandSummary& sum = account.summary;
  BeginTable(page, {}, false);
  page += "<tbody>\n";
  const auto summaryRow = [&](const char* what, long long n, long long whole) {
    page += "<tr>";
    Cell(page, what);
    Cell(page, std::to_string(n), true);
    std::string share;
    if (whole > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f%%",
                    100.0 * static_cast<double>(n) / static_cast<double>(whole));
      share = text;
    }
    Cell(page, share, true);
    page += "</tr>\n";
  };
  summaryRow(w.qsos, sum.qsos, 0);
  summaryRow(w.checkable, sum.checkable, sum.qsos);
  summaryRow(w.confirmed, sum.confirmed, sum.checkable);
  summaryRow(w.notInLog, sum.notInLog, sum.checkable);
  summaryRow(w.nearMatch, sum.busted, sum.checkable);
  summaryRow(w.doubles, sum.doubles, sum.checkable);
  summaryRow(w.noLog, sum.noLog, sum.qsos);
  summaryRow(w.unique, sum.unique, sum.qsos);
  EndTable(page);
  page += "<h2>";
  AppendEscaped(page, w.bandRankings);
  page += "</h2>\n";
  Standings(page, w, band, "");

  // The map: every station at its locator's centre, the squares that hold one labelled.
  page += "<h2>";
  AppendEscaped(page, w.map);
  page += "</h2>\n";
  std::set<std::string> squares;
  std::vector<site::MapPoint> points;
  std::vector<std::string> titles;  // of the marks, station by station as `points`
  for (const StationEntry& station : b.book.Stations()) {
    const StationShare& s = station.share;
    const auto records = recordsOf.find(s.call);
    if (records == recordsOf.end()) continue;
    const std::string_view locator =
        QsoRecord(qsos.View(records->second.front()), kOwnLocator)[kOwnLocator];
    site::MapPoint p;
    if (!site::Project(locator, p)) continue;
    squares.insert(UpperAscii(locator.substr(0, 4)));
    points.push_back(p);
    titles.push_back(Text(s.call) + " " + Text(locator));
  }
  const site::MapBox bandBox = site::BoxAround(points);
  site::BeginMap(page, "../", std::string(w.mapOf) + " " + label + " MHz", bandBox);
  site::BeginSquareLabels(page, bandBox);
  for (const std::string& sq : squares) site::AppendSquareLabel(page, sq + "MM", bandBox);
  site::EndSquareLabels(page);
  for (size_t i = 0; i < points.size(); ++i) site::AppendMark(page, points[i], titles[i], bandBox);
  site::EndMap(page);

  // The charts, each with its figures.
  std::vector<site::Bar> hourBars;
  for (size_t h = 0; h < hours.size(); ++h) {
    const int clock = static_cast<int>((h + 14) % 24);
    hourBars.push_back({(clock < 10 ? "0" : "") + std::to_string(clock), hours[h]});
  }
  std::vector<site::Bar> distanceBars;
  for (size_t b = 0; b < hundreds.size(); ++b)
    distanceBars.push_back({std::to_string(b * 100) + (b + 1 == 30 ? "+" : ""), hundreds[b]});
  page += "<h2>";
  AppendEscaped(page, w.figures);
  page += "</h2>\n";
  site::AppendBarChart(page, w.qsosPerHour, w.hour, w.qsos, hourBars);
  site::AppendBarChart(page, w.distances, w.distance, w.confirmed, distanceBars);
  page += "<h2>";
  AppendEscaped(page, w.longest);
  page += "</h2>\n";
  BeginTable(page, {});
  page += "<thead><tr>";
  for (const char* head : {w.station, w.worked, w.date, w.time}) HeadCell(page, head);
  HeadCell(page, w.distance, true);
  page += "</tr></thead><tbody>\n";
  for (const LongQso& q : longest) {
    const QsoRecord r(qsos.View(q.record), kWorkedCall);
    page += "<tr><td>";
    CallLink(page, b.pageOf, r[kOwnCall], std::string(kStationPagesFolder) + "/");
    page += "</td>";
    Cell(page, Text(r[kWorkedCall]));
    Cell(page, Text(r[kDate]));
    Cell(page, Text(r[kTime]));
    Cell(page, std::to_string(q.distance), true);
    page += "</tr>\n";
  }
  EndTable(page);
  page += b.footer;
  site::EndPage(page, "../");
  return page;
}

}  // namespace

void SiteWriter::AddBand(const ProgramState& st, const JudgedBand& lists,
                         const BandAccount& account, const StationBook& book) {
  const BandWork b(st, lists, book, *words_, maxRows_);
  const std::string& label = b.label;
  // Station pages in a folder of their own: no callsign can name a page that meets one of the
  // program's (INDEX.html beside index.html), in any letter case.
  const std::string stationFolder = label + "/" + kStationPagesFolder;
  if (const Status made = MakeFolders(Path(stationFolder)); !made)
    throw std::runtime_error("Cannot make the folder \"" + Path(stationFolder) +
                             "\": " + made.Why());
  for (const StationEntry& s : book.Stations())
    pages_[label + "/" + s.share.call] =
        std::string(kStationPagesFolder) + "/" + s.fileName + ".html";

  // The band's standings, by section, as the world ranking prints them.
  site::BandStandings band{label, {}};
  const std::vector<int>& places = book.Places();
  for (const Section section : {Section::SingleOp, Section::MultiOp, Section::CheckLog}) {
    site::SectionTable table{BandSectionTitle(section, label), {}};
    for (size_t i = 0; i < lists.ranked.size(); ++i) {
      const RankedStation& r = lists.ranked[i];
      if (SectionOf(r.line) != section) continue;
      const auto page = b.pageOf.find(r.call);
      table.rows.push_back(
          {std::to_string(places[i]), Text(r.call),
           page == b.pageOf.end() ? "" : std::string(kStationPagesFolder) + "/" + page->second,
           std::to_string(r.points), std::to_string(r.qsoLines), std::to_string(r.confirmed),
           std::to_string(r.romanian)});
    }
    if (!table.rows.empty()) band.sections.push_back(std::move(table));
  }

  // Station pages only read what the pass left, so the second core writes half of them.
  const std::vector<StationEntry>& stations = book.Stations();
  const auto stationPages = [&](size_t from, size_t to) {
    std::string page;
    std::vector<Square> squaresHere;
    for (size_t k = from; k < to; ++k) {
      const std::string& call = stations[k].share.call;
      page.clear();
      AppendStationHead(page, b, stations[k], book.Lines(k));
      book.Done(k);
      const std::vector<QsoRow> rows = StationRows(page, b, call);
      AppendStationMap(page, b, call, rows, squaresHere);
      AppendStationQsos(page, b, call, rows);
      page += b.footer;
      site::EndPage(page, "../../");
      Write(stationFolder + "/" + stations[k].fileName + ".html", page);
    }
  };
  // Both threads take the next few stations as they come free (pages differ much in size); the
  // calling thread writes the band's page first.
  ShareOut(
      stations.size(), 8, [&](size_t from, size_t to) { stationPages(from, to); },
      [&] { Write(label + "/index.html", BandPage(b, band, account)); });
  bands_.push_back(std::move(band));
}

void SiteWriter::Finish(ProgramState& st, const Comparison* changes) {
  st.record.doing = "writing the results site";
  const site::Words& w = *words_;
  const std::string banner = site::StatusBanner(w, st.settings.contest);
  const std::string footer = site::PageFooter(w, st.record.runId);
  std::string page;
  const std::string title =
      (st.settings.contest.title.empty() ? std::string("DRAVELEN") : st.settings.contest.title) +
      " - Editia 20" + st.settings.contestYear;
  site::BeginPage(page, w.lang, title + " - " + w.results, "");
  page += banner;
  page += "<h1>";
  AppendEscaped(page, title);
  page += "</h1>\n<p>";
  AppendEscaped(page, std::string(w.firstDay) + ": " + IsoDate(st.settings.contestDate) + ". " +
                          w.bands + ":");
  for (const site::BandStandings& b : bands_) {
    page += ' ';
    Link(page, b.label + "/index.html", b.label + " MHz");
  }
  page += "</p>\n";
  if (changes) {
    page += "<p>";
    Link(page, site::kChangesPage, w.changes);
    page += "</p>\n";
  }
  // What may make these results wrong, above them.
  page += site::WarningsBanner(w, st.record.warnings);

  // The multi-band rankings, national then world, as the ranking documents give them.
  const MultibandLists& lists = st.lists.Multiband;
  struct Ranking {
    const char* title;
    const WorkList& lines;
    const std::vector<MultibandStanding>& stations;
  };
  for (const Ranking& ranking : {Ranking{w.nationalRanking, lists.romanian, lists.romanianStations},
                                 Ranking{w.worldRanking, lists.world, lists.worldStations}}) {
    page += "<h2>";
    AppendEscaped(page, ranking.title);
    page += "</h2>\n";
    for (const auto& [section, name] :
         {std::pair{Section::SingleOp, "SOMB"}, std::pair{Section::MultiOp, "MOMB"}}) {
      BeginTable(page, name);
      page += "<thead><tr>";
      HeadCell(page, w.place, true);
      HeadCell(page, w.callsign);
      HeadCell(page, w.total, true);
      for (const BandInfo& b : BandTable()) HeadCell(page, b.label, true);
      page += "</tr></thead><tbody>\n";
      int place = 0;
      for (int i = 0; i < ranking.lines.Count(); ++i) {
        if (SectionOf(ranking.lines[i]) != section) continue;
        const MultibandStanding& standing = ranking.stations[static_cast<size_t>(i)];
        const std::string& call = standing.call;
        page += "<tr>";
        Cell(page, std::to_string(++place), true);
        Cell(page, Text(call));
        Cell(page, std::to_string(standing.total), true);
        for (const BandInfo& b : BandTable()) {
          const auto link = pages_.find(std::string(b.label) + "/" + call);
          const std::string points =
              std::to_string(standing.points[static_cast<size_t>(b.number - 1)]);
          if (link == pages_.end()) {
            Cell(page, points, true);
            continue;
          }
          page += "<td class=\"n\">";
          Link(page, std::string(b.label) + "/" + link->second, points);
          page += "</td>";
        }
        page += "</tr>\n";
      }
      EndTable(page);
    }
  }

  // Each band's standings, linked to the stations' pages.
  page += "<h2>";
  AppendEscaped(page, w.bandRankings);
  page += "</h2>\n";
  for (const site::BandStandings& b : bands_) {
    page += "<h3>";
    Link(page, b.label + "/index.html", b.label + " MHz");
    page += "</h3>\n";
    Standings(page, w, b, b.label + "/");
  }

  // The documents and data files of this run, one folder up.
  const std::string prefix =
      st.settings.outputFolder.empty() ? std::string() : JoinPath(st.settings.outputFolder, "");
  std::set<std::string> seen;
  std::string links;
  for (const std::string& written : st.record.writtenFiles) {
    const std::string f = st.LivePath(written);
    if (f.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = f.substr(prefix.size());
    if (name.find(kPathSeparator) != std::string::npos || !seen.insert(name).second) continue;
    links += "<li>";
    Link(links, "../" + name, NameToUtf8(name));
    links += "</li>\n";
  }
  if (!links.empty()) {
    page += "<h2>";
    AppendEscaped(page, w.documents);
    page += "</h2>\n<ul>\n" + links + "</ul>\n";
  }
  page += footer;
  site::EndPage(page, "");
  Write("index.html", page);
  if (changes) Write(site::kChangesPage, site::ChangesPage(w, *changes, banner, footer, pages_));
  Write("style.css", std::string(site::StyleSheet()));
  Write("site.js", std::string(site::TableScript()));
  Write("basemap.svg", std::string(site::BaseMapSvg()));
  Write("grid.svg", site::GridSvg());

  if (!ownStaging_) {
    st.record.writtenFiles.push_back(JoinPath(staging_, "index.html"));
    return;
  }
  // Into place: the earlier site goes only once the new one stands whole beside it.
  const std::string target = st.OutputPath(kSiteFolder);
  const std::string old = st.OutputPath(TempFolderName("site-old"));
  const bool hadOne = IsPlainFolder(target);
  if (hadOne) {
    if (const Status moved = RenameFile(target, old); !moved)
      throw std::runtime_error("Cannot replace \"" + target + "\": " + moved.Why());
  } else if (!IsGone(target)) {
    throw std::runtime_error("Cannot write the site into \"" + target +
                             "\": it is not a plain folder");
  }
  if (const Status moved = RenameFile(staging_, target); !moved)
    throw std::runtime_error("Cannot put \"" + target + "\" in place: " + moved.Why());
  // Best effort: the new site is in place; the old one's folder bears the temporary prefix, and
  // the next run removes it.
  if (hadOne) (void)RemoveTree(old);
  st.record.writtenFiles.push_back(JoinPath(target, "index.html"));
}

}  // namespace corvane
