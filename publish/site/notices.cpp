/*
 * Builds the HTML that tells readers how far to rely on the results: status banner, footer,
 * warnings and the page of changes. The helpers at the top return plain text, which is escaped
 * where it enters the markup; the public functions return finished markup. ChangesPage therefore
 * takes the banner and footer ready-made and adds them as they are, since escaping them again
 * would show their tags as text.
 */
#include "publish/site/notices.h"

#include <algorithm>
#include <cstdio>

#include "publish/encode.h"
#include "publish/site/html.h"

namespace corvane::site {

namespace {

// "20230506T140000Z-..." -> "2023-05-06 14:00:00 UTC"; "" for an id that does not begin so (one
// fixed by CORVANE_RUN_ID).
std::string TimeOfRun(const std::string& runId) {
  // The length is tested first, so that positions 8 and 15 exist; an empty id ends here too.
  if (runId.size() < 16 || runId[8] != 'T' || runId[15] != 'Z') return {};
  // Each position up to the Z except the T at 8. The id is then cut up by position, with no check
  // that the numbers form a real date.
  for (const size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
    if (runId[i] < '0' || runId[i] > '9') return {};
  return runId.substr(0, 4) + "-" + runId.substr(4, 2) + "-" + runId.substr(6, 2) + " " +
         runId.substr(9, 2) + ":" + runId.substr(11, 2) + ":" + runId.substr(13, 2) + " UTC";
}

// Place, section, points and confirmed QSOs on one line: place 3 in section A with 1200 points and
// 45 confirmed gives "3 (A), 1200 / 45". No figures means the station was not ranked in that run.
std::string Figures(const Words& w, const std::optional<StandingFigures>& f) {
  if (!f) return w.notRanked;
  return std::to_string(f->place) + " (" + f->section + "), " + std::to_string(f->points) + " / " +
         std::to_string(f->confirmed);
}

std::string CauseLine(const ChangeCause& c) {
  // Only this kind is described by its QSO; the others show their kind, with the id when there is
  // one. An empty outcome on either side becomes "-", so the arrow keeps both ends.
  if (c.kind == "qso_outcome")
    return c.qso.station + " " + c.qso.date + " " + c.qso.time + " " + c.qso.worked + ": " +
           (c.before.empty() ? "-" : c.before) + " → " + (c.after.empty() ? "-" : c.after);
  return c.id.empty() ? c.kind : c.kind + " " + c.id;
}

}  // namespace

std::string StatusBanner(const Words& w, const ContestInfo& contest) {
  if (contest.status == ResultStatus::None) return {};
  std::string text;
  if (contest.status == ResultStatus::Final) {
    text = w.final_;
  } else {
    text = w.preliminary;
    // The appeals date goes with preliminary results only: final ones leave it out even when it is
    // set.
    if (contest.appealsUntil) {
      // A date such as 2016-05-31 takes ten characters and the terminator; snprintf would cut a
      // longer one rather than overrun the array.
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", contest.appealsUntil->year,
                    contest.appealsUntil->month, contest.appealsUntil->day);
      text += std::string(" — ") + w.appealsUntil + " " + date;
    }
  }
  std::string out = "<p class=\"banner status\">";
  AppendEscaped(out, text);
  out += "</p>\n";
  return out;
}

std::string PageFooter(const Words& w, const std::string& runId) {
  std::string out = "<footer>";
  const std::string time = TimeOfRun(runId);
  // An id that gives no time leaves out the whole first part with its comma, and the footer names
  // the run alone.
  if (!time.empty()) AppendEscaped(out, std::string(w.madeAt) + " " + time + ", ");
  AppendEscaped(out, std::string(w.byRun) + " " + runId);
  out += "</footer>\n";
  return out;
}

std::string WarningsBanner(const Words& w, const std::vector<RunWarning>& warnings) {
  if (warnings.empty()) return {};
  std::string out = "<section class=\"banner warnings\" id=\"warnings\"><h2>";
  AppendEscaped(out, w.warnings);
  out += "</h2>\n<ul>\n";
  for (const RunWarning& warning : warnings) {
    out += "<li data-kind=\"";
    AppendEscaped(out, warning.kind);
    out += "\">";
    // Converted before escaping, because AppendEscaped expects UTF-8.
    AppendEscaped(out, NameToUtf8(warning.text));
    out += "<br><b>";
    AppendEscaped(out, w.whatToDo);
    out += "</b> ";
    // The advice is chosen by the warning's kind, not its text, so a new kind needs its words in
    // the site's languages.
    AppendEscaped(out, w.advice(warning.kind.c_str()));
    out += "</li>\n";
  }
  out += "</ul></section>\n";
  return out;
}

std::string ChangesPage(const Words& w, const Comparison& changes, const std::string& banner,
                        const std::string& footer,
                        const std::map<std::string, std::string>& pages) {
  std::string page;
  // The empty root fits a page in the site's own folder, beside index.html; moving the page would
  // break this, the index link and the station links.
  BeginPage(page, w.lang, w.changes, "");
  page += banner;
  page += "<nav><a href=\"index.html\">";
  AppendEscaped(page, w.results);
  page += "</a></nav>\n<h1>";
  AppendEscaped(page, std::string(w.changesSince) + " " + changes.baseRunId);
  page += "</h1>\n";
  if (changes.changes.empty()) {
    page += "<p>";
    AppendEscaped(page, w.noChanges);
    page += "</p>\n";
  } else {
    // Farthest moved first, over all bands; stations that entered or left the ranking after them.
    std::vector<const StationChange*> order;
    // Pointers into the caller's list, which is sorted through them without copying or reordering
    // it; they hold as long as that list is unchanged.
    for (const StationChange& c : changes.changes) order.push_back(&c);
    // Compares distance without direction, so a fall of 5 comes before a rise of 3. Equal
    // distances keep the order of the comparison, which makes the page the same for the same
    // input.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
      return std::abs(a->Moved()) > std::abs(b->Moved());
    });
    page += "<div class=\"scroll\"><table class=\"sortable\" id=\"changes\">\n<thead><tr>";
    for (const char* head : {w.band, w.callsign, w.moved, w.before, w.after, w.causes}) {
      page += "<th>";
      AppendEscaped(page, head);
      page += "</th>";
    }
    page += "</tr></thead><tbody>\n";
    for (const StationChange* c : order) {
      page += "<tr><td>";
      AppendEscaped(page, c->band);
      page += "</td><td>";
      // The key is band and callsign, but the value found is a path within the band's folder, so
      // the link puts the band in front again. A station without a page in these results is shown
      // as plain text.
      const auto link = pages.find(c->band + "/" + c->callsign);
      if (link == pages.end()) {
        AppendEscaped(page, c->callsign);
      } else {
        page += "<a href=\"";
        AppendEscaped(page, c->band + "/" + link->second);
        page += "\">";
        AppendEscaped(page, c->callsign);
        page += "</a>";
      }
      page += "</td><td class=\"n\">";
      // The signed value, so the direction that the sort ignored can still be read here.
      AppendNumber(page, c->Moved());
      page += "</td><td>";
      AppendEscaped(page, Figures(w, c->before));
      page += "</td><td>";
      AppendEscaped(page, Figures(w, c->after));
      page += "</td><td>";
      for (size_t k = 0; k < c->causes.size(); ++k) {
        // The break goes between causes as markup, outside the escaped text; a change without
        // causes leaves an empty cell.
        if (k) page += "<br>";
        AppendEscaped(page, CauseLine(c->causes[k]));
      }
      page += "</td></tr>\n";
    }
    page += "</tbody></table></div>\n";
  }
  // Added in both cases, so a page without changes still names its run.
  page += footer;
  EndPage(page, "");
  return page;
}

}  // namespace corvane::site
