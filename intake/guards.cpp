/*
 * Compares what a band's load took in with the run's settings and adds warnings in words a
 * committee can act on; the results themselves are not touched. The checks after a load work from
 * the band's file records, and the date check also from the QSO list as it stands at the call, so
 * they must run while that list still holds the band. The check for partial rankings belongs after
 * the bands are done, as it compares the bands marked as ranked with the folders on disk. Warnings
 * carry raw file or folder names beside escaped text, and a lookup by file relies on the raw ones.
 */
#include "intake/guards.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "intake/edi_reader.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

// "YYYY-MM-DD" of a YYMMDD date.
std::string Iso(std::string_view yymmdd) {
  // Text of another length is given back unchanged, so a message still shows something. "160507"
  // becomes "2016-05-07".
  if (yymmdd.size() != 6) return std::string(yymmdd);
  return "20" + std::string(yymmdd.substr(0, 2)) + "-" + std::string(yymmdd.substr(2, 2)) + "-" +
         std::string(yymmdd.substr(4, 2));
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return out;
}

// Inside the contest: the first day from 14:00, the second day up to 13:59.
bool InsideContest(const QsoRecord& r, const RunSettings& s) {
  // With four digits ensured, comparing times as text gives the same order as comparing numbers.
  // "1400" is inside on the first day and outside on the second.
  const std::string_view date = r[kDate], time = r[kTime];
  if (time.size() != 4 || !IsAllDigits(time) || time > "2359") return false;
  if (date == s.contestDate) return time >= "1400";
  if (date == s.secondDay) return time < "1400";
  return false;
}

// Gathers two independent signs of a wrong contest date, the logs' first days and the times of
// their QSOs, and joins them into one warning so that the band is not warned twice for one cause.
void WarnContestDate(ProgramState& st, const BandIntake& intake) {
  const RunSettings& s = st.settings;
  const std::string band = intake.bandLabel + " MHz: ";
  std::map<std::string, size_t> days;  // other first days, by how many logs give them
  size_t readable = 0, other = 0;
  for (const FileRecord& f : intake.files) {
    if (f.fate != FileFate::Read) continue;
    const std::string day = TdateFirstDay(f.tdate);
    // A log without a readable first day counts neither for nor against the date.
    if (day.empty()) continue;
    ++readable;
    if (day != s.contestDate) ++other, ++days[day];
  }
  std::vector<std::string> says;
  // Needs three readable logs and more than half of them in disagreement: 2 of 3 warns, 2 of 4
  // does not. It also ensures that days is not empty, which the dereference of most relies on.
  if (readable >= 3 && other * 2 > readable) {
    const auto most = std::max_element(
        days.begin(), days.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // The count is that of the most frequent other day, not of all that disagree. With five logs,
    // two giving one other day and one giving a third, three disagree and the text says "2 of 5".
    // On a tie the earlier day in the map's order is named.
    says.push_back(std::to_string(most->second) + " of " + Plural(readable, "log", "logs") +
                   " with a \"TDATE=\" line give " + Iso(most->first) +
                   " as the first contest day, not " + Iso(s.contestDate));
  }
  const RecordList& qsos = st.lists.QsoList;
  size_t outside = 0, judged = 0;
  for (int i = 0; i < qsos.Count(); ++i) {
    const QsoRecord r(qsos.View(i), kTime);
    // A record appended before a callsign was in force belongs to no station, so it is left out of
    // both counts.
    if (r[kOwnCall].empty()) continue;
    ++judged;
    if (!InsideContest(r, s)) ++outside;
  }
  // Strictly more than half, with no least number of lines: 5 of 10 stays silent, 6 of 10 warns.
  if (judged > 0 && outside * 2 > judged)
    says.push_back(std::to_string(outside) + " of " + Plural(judged, "QSO line", "QSO lines") +
                   " fall outside the contest, " + s.contestDate + " 14:00 to " + s.secondDay +
                   " 13:59");
  if (says.empty()) return;
  st.record.warnings.push_back(
      {"contest_date",
       intake.bandLabel,
       {},
       band + Listed(says) +
           ": check the contest date; a wrong one costs every station every QSO"});
}

// Groups the read logs by callsign. The map holds pointers into intake.files, which must stay
// unchanged meanwhile, and its order puts the warnings in callsign order.
void WarnSecondLogs(ProgramState& st, const BandIntake& intake) {
  std::map<std::string, std::vector<const FileRecord*>> byCall;
  for (const FileRecord& f : intake.files)
    if (f.fate == FileFate::Read && !f.callsign.empty()) byCall[f.callsign].push_back(&f);
  for (const auto& [call, files] : byCall) {
    if (files.size() < 2) continue;
    RunWarning w{"second_log", intake.bandLabel, {}, {}};
    std::vector<std::string> shown;
    const FileRecord* newest = files.front();
    for (const FileRecord* f : files) {
      // The raw path is kept here, band folder included, because WarningKindsOf compares it
      // exactly; only the text for people is escaped.
      w.files.push_back(intake.bandFolder + f->name);
      shown.push_back(EscapeControls(intake.bandFolder + f->name) + " (" +
                      Plural(static_cast<size_t>(f->qsoLines), "QSO line", "QSO lines") +
                      ", modified " + UtcMinute(f->modified) + " UTC)");
      // On equal times the log that comes first in intake.files stays the newest. The choice only
      // fills in the advice; no log is dropped here.
      if (f->modified > newest->modified) newest = f;
    }
    w.text = intake.bandLabel + " MHz: " + EscapeControls(call) + " sent " +
             std::to_string(files.size()) + " logs, " + Listed(shown) +
             ": they are not added up: the station's ranking line shows the QSO lines of the log "
             "read last and the totals of one run of its QSO records (both logs' together only "
             "when the files are read one right after the other); its partners' QSOs are checked "
             "against the log read first only, so they lose QSOs that only another log holds; and "
             "a second line with 0 in every count stands in the check-log section. If one "
             "replaces the others, decide it: a use_log decision naming " +
             EscapeControls(newest->name) + " (the newest), or leave only it in " +
             EscapeControls(intake.bandFolder) + " and run the band again";
    st.record.warnings.push_back(std::move(w));
  }
}

// Logs whose section holds none of the words the check knows: they are read as single operator,
// single band, which a committee may not mean. One warning per distinct section text; a text a
// decision already gives a category to is left out.
void WarnSectionWords(ProgramState& st, const BandIntake& intake) {
  const int band = static_cast<int>(ToNumber(intake.bandLabel));
  // True when a decision for this band settles the category, either by naming the callsign or by
  // giving a category to a word of the section. Words match whole, so a decision's word inside a
  // longer one does not count.
  const auto decided = [&](const std::string& section, const std::string& call) {
    for (const Decision& d : st.settings.decisions.list) {
      if (!d.AppliesToBand(band)) continue;
      if (d.kind == DecisionKind::Category && d.Names(call)) return true;
      if (d.kind == DecisionKind::SectionWords)
        for (const auto& [word, category] : d.words)
          if (FindWholeWord(section, word) != std::string::npos) return true;
    }
    return false;
  };
  std::map<std::string, std::vector<std::string>> byText;  // upper-cased text -> callsigns
  for (const FileRecord& f : intake.files) {
    if (f.fate != FileFate::Read) continue;
    // As the reader takes it: at most 20 characters, trimmed.
    const std::string section = UpperAscii(Trim(std::string_view(f.sectionText).substr(0, 20)));
    // Judged log by log, not by text: if two logs share an unknown section and a category decision
    // names one callsign, the warning lists just the other.
    if (NamesACategory(section) || decided(section, f.callsign)) continue;
    byText[section].push_back(f.callsign);
  }
  for (auto& [text, calls] : byText) {
    // Sorted so that the text does not depend on the order in which the logs were read.
    std::sort(calls.begin(), calls.end());
    std::string names;
    for (const std::string& c : calls) names += (names.empty() ? "" : ", ") + c;
    st.record.warnings.push_back(
        {"section_words",
         intake.bandLabel,
         {},
         EscapeControls(intake.bandLabel + " MHz: " +
                        Plural(calls.size(), "log gives", "logs give") + " the section \"" + text +
                        "\", which names none of SOSB, SOMB, MOSB, MOMB and CHECK: the check "
                        "reads " +
                        (calls.size() == 1 ? "it" : "them") + " as SOSB (" + names +
                        "); a section_words or category decision can say otherwise")});
  }
}

}  // namespace

void WarnAfterLoad(ProgramState& st, const BandIntake& intake) {
  // Silent when the band was not asked for by name, since a missing folder is then no surprise,
  // and when a folder differing only in case was found.
  if (intake.folderMissing && intake.caseTwinFolder.empty() && st.settings.bandNamed) {
    const std::string where = st.settings.programFolder.empty() ? "." : st.settings.programFolder;
    st.record.warnings.push_back(
        {"missing_band_folder",
         intake.bandLabel,
         {intake.bandFolder},
         intake.bandLabel + " MHz: there is no band folder " + EscapeControls(intake.bandFolder) +
             " in " + EscapeControls(where) +
             ": the band's check reports are empty; put its logs there, or leave the band out"});
  }
  // Without a contest date there is nothing to compare with: all readable first days would count
  // as different from the empty text.
  if (!st.settings.contestDate.empty()) WarnContestDate(st, intake);
  WarnSecondLogs(st, intake);
  WarnSectionWords(st, intake);
}

std::optional<RunWarning> PartialRankingsWarning(const ProgramState& st,
                                                 const std::string& advice) {
  std::vector<std::string> in, outBands, outFolders;
  const std::string base = st.settings.programFolder.empty() ? "." : st.settings.programFolder;
  // The band stays empty because this warning concerns the whole run; its files are band folders,
  // not logs.
  RunWarning w{"partial_rankings", "", {}, {}};
  for (size_t i = 0; i < BandTable().size(); ++i) {
    const BandInfo& b = BandTable()[i];
    // inRankings is indexed in step with BandTable(), so the two must keep the same order.
    if (st.record.inRankings[i]) {
      in.push_back(b.label);
      continue;
    }
    FolderListing listing;
    try {
      listing = ListFolder(JoinPath(base, b.folder));
    } catch (const std::exception&) {
      continue;  // a folder that cannot be read holds nothing a run could take either
    }
    // Anything but a subfolder counts as a possible log, without being opened. A band folder
    // holding only subfolders therefore does not warn.
    const bool files =
        std::any_of(listing.entries.begin(), listing.entries.end(),
                    [](const FolderEntry& e) { return e.kind != EntryKind::Folder; });
    if (!files) continue;
    outBands.push_back(b.label);
    outFolders.push_back(EscapeControls(b.folder));
    w.files.push_back(b.folder);
  }
  // Partial needs both sides: with no band in the rankings, or no files in the bands left out,
  // there is nothing to report.
  if (in.empty() || outBands.empty()) return std::nullopt;
  w.text = "the ranking documents hold " + Listed(in) + " MHz only, but " + Listed(outFolders) +
           (outFolders.size() == 1 ? " holds" : " hold") + " logs too: " + Listed(outBands) +
           " MHz " + (outBands.size() == 1 ? "is" : "are") +
           " left out of CLASAMENT-WW.pdf, CLASAMENT-YO.pdf and the multi-band totals; " + advice;
  return w;
}

// Drops the separators, then wants exactly eight digits: "2016-05-07" becomes "20160507", passes
// the month and day ranges and gives "160507". A blank or ";" refuses the whole text, so the
// caller must pass the first day alone, not the pair.
std::string TdateFirstDay(std::string_view written) {
  std::string digits;
  for (const char c : written)
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != '-' && c != '.' && c != '/')
      return {};
  if (digits.size() != 8) return {};
  const int month = std::stoi(digits.substr(4, 2)), day = std::stoi(digits.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return {};
  return digits.substr(2);
}

// Both band and file must match exactly, the file in the form the warning stored it. Kinds come in
// the order of the warnings, and two warnings of one kind naming the file give that kind twice.
std::vector<std::string> WarningKindsOf(const std::vector<RunWarning>& warnings,
                                        const std::string& band, const std::string& file) {
  std::vector<std::string> kinds;
  for (const RunWarning& w : warnings)
    if (w.band == band && std::find(w.files.begin(), w.files.end(), file) != w.files.end())
      kinds.push_back(w.kind);
  return kinds;
}

}  // namespace corvane
