/*
 * Builds one PDF letter per callsign from the bands of a run and writes them into the staged
 * stations folder. WriteEntrantReports drives the work: it refuses a run that left out bands with
 * logs, notes the file names in the manifest, then has BuildEntrantReport fill a letter for each
 * callsign. A letter goes through Header, Standings, the added sections and one Band per band,
 * which hands its lost QSOs to OneLost. The program state is only read while letters are built;
 * the written files are recorded afterwards. Stale reports are removed only once the new ones are
 * synced to disk.
 */
#include "publish/entrant_report.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "platform/fs.h"
#include "platform/share_out.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "publish/station_reports.h"
#include "ranking/documents.h"
#include "ranking/sections.h"

namespace corvane {

namespace {

// A fixed-width face keeps the columns of quoted log lines in place.
constexpr TextStyle kMono = {FontFace::Mono, 8};
constexpr TextStyle kBold = {FontFace::SansBold, 10};
constexpr TextStyle kSmall = {FontFace::Sans, 9};

// One decimal: 3 lost of 40 checkable gives 100 * 3 / 40 = "7.5%". A whole of zero or less gives
// "-", which also keeps zero from being the divisor.
std::string RatePercent(long long part, long long whole) {
  if (whole <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// "2026-12-15 19:49 UTC" from a run id "20261215T194931Z-3f9a2c1b"; "" for one given by hand.
std::string MadeAt(const std::string& runId) {
  // The length is tested first, so that the fixed positions read below exist. The two digits of
  // the seconds (places 13 and 14) are not tested, since they are not printed.
  if (runId.size() < 16 || runId[8] != 'T' || runId[15] != 'Z') return {};
  for (const size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12})
    if (runId[i] < '0' || runId[i] > '9') return {};
  return runId.substr(0, 4) + "-" + runId.substr(4, 2) + "-" + runId.substr(6, 2) + " " +
         runId.substr(9, 2) + ":" + runId.substr(11, 2) + " UTC";
}

// The callsign's place in its category of a multi-band list, and the category; 0 when absent.
std::pair<int, std::string> MultibandPlace(const WorkList& lines,
                                           const std::vector<MultibandStanding>& stations,
                                           const std::string& call, long long* total) {
  // Entry i of lines and of stations must be the same station, and the list must already be in
  // ranking order, because the place is counted here and not stored.
  for (size_t i = 0; i < stations.size(); ++i) {
    if (stations[i].call != call) continue;
    const Section section = SectionOf(lines[static_cast<int>(i)]);
    int place = 0;
    // Counts the entries of the station's own section from the top down to itself: in a list of
    // single, multi, single with the callsign third, k = 0 and k = 2 match, so the place is 2 in
    // "SOMB".
    for (size_t k = 0; k <= i; ++k)
      if (SectionOf(lines[static_cast<int>(k)]) == section) ++place;
    *total = stations[i].total;
    return {place, section == Section::SingleOp ? "SOMB" : "MOMB"};
  }
  // *total keeps the value the caller gave it.
  return {0, ""};
}

void Header(PdfLetter& letter, const ProgramState& st, const std::string& call,
            const ReportTexts& t, const ReportAdditions& additions) {
  const std::string letterhead = st.settings.programFolder + kLetterheadFile;
  // The letterhead is optional: without the file the letter begins with the contest's name.
  if (IsRegularFile(letterhead)) letter.Picture(letterhead, 170, TextAlign::Center);
  const std::string contest = additions.contestName.empty()
                                  ? "DRAVELEN - Editia 20" + st.settings.contestYear
                                  : additions.contestName;
  letter.Heading(contest, 2);
  letter.Heading(Fill(t.title, {{"call", call}}), 1);
  std::string when = std::string(t.contestDate) + ": " + IsoDate(st.settings.contestDate) + ".";
  // The status only as the committee set it: a report never calls itself final, or preliminary,
  // on its own.
  const ResultStatus status = st.settings.contest.status;
  if (status != ResultStatus::None)
    when += " " + std::string(status == ResultStatus::Final ? t.final : t.preliminary) + ".";
  // A run id given by hand yields no time, and this sentence is then left out; the id itself is
  // printed below in either case.
  if (const std::string made = MadeAt(st.record.runId); !made.empty())
    when += " " + std::string(t.made) + ": " + made + ".";
  letter.Paragraph(when + " " + std::string(t.runId) + ": " + st.record.runId + ".", kSmall);
}

void Standings(PdfLetter& letter, const ProgramState& st, const std::string& call,
               const std::vector<EntrantBand>& bands, const ReportTexts& t) {
  // Each of the three takes the first band that has a value, so a locator missing in one band
  // comes from a later one. The ranked label is taken only from a band where the station is
  // ranked.
  std::string locator, written, ranked;
  for (const EntrantBand& b : bands) {
    if (locator.empty()) locator = b.locator;
    if (written.empty()) written = b.sectionWritten;
    if (ranked.empty() && b.ranked) ranked = b.label;
  }
  // A station in the multi-band ranking is ranked there in its multi-band category.
  const MultibandLists& mb = st.lists.Multiband;
  long long total = 0;
  // Both calls write to the same total, and only when they find the callsign. The world list is
  // asked second, so its total is the one printed; the table below needs a world place anyway.
  const auto [national, category] = MultibandPlace(mb.romanian, mb.romanianStations, call, &total);
  const auto [world, worldCategory] = MultibandPlace(mb.world, mb.worldStations, call, &total);
  if (world > 0) ranked = worldCategory;
  letter.Heading(t.station, 2);
  letter.BeginTable({{std::string(t.callsign), 0},
                     {std::string(t.locator), 0},
                     {std::string(t.sectionWritten), 0},
                     {std::string(t.categoryRanked), 0}});
  letter.Row({call, locator, written, ranked.empty() ? std::string(t.notRanked) : ranked});
  letter.EndTable();
  letter.Heading(t.standings, 2);
  letter.BeginTable({{std::string(t.band), 19},
                     {std::string(t.place), 17, TextAlign::Right},
                     {std::string(t.points), 0, TextAlign::Right},
                     {std::string(t.qsoLines), 0, TextAlign::Right},
                     {std::string(t.confirmed), 0, TextAlign::Right},
                     {std::string(t.romanian), 0, TextAlign::Right},
                     {std::string(t.claimed), 0, TextAlign::Right},
                     {std::string(t.checked), 0, TextAlign::Right},
                     {std::string(t.errorRate), 0, TextAlign::Right}},
                    {{FontFace::SansBold, 7.5}, {FontFace::Sans, 8.5}, 1});
  // A ranked band shows the ranking's QSO and confirmed counts, an unranked one those of the
  // station's account. Claimed points, checked points and the error rate come from the account in
  // both cases.
  for (const EntrantBand& b : bands) {
    const StationAccount& a = b.account;
    letter.Row({b.band + " MHz",
                b.ranked && b.place > 0 ? std::to_string(b.place) + " " + b.label
                                        : std::string(t.notRanked),
                std::to_string(b.points), std::to_string(b.ranked ? b.qsoLines : a.qsos),
                std::to_string(b.ranked ? b.confirmed : a.confirmed), std::to_string(b.romanian),
                std::to_string(a.claimedPoints), std::to_string(a.rawPoints),
                RatePercent(a.lostCheckable, a.checkable)});
  }
  letter.EndTable();
  letter.Heading(t.multiband, 2);
  // The world list alone decides whether the table is printed; a missing national place becomes
  // "-" in it.
  if (world == 0) {
    letter.Paragraph(t.notInMultiband);
    return;
  }
  letter.BeginTable({{std::string(t.category), 0},
                     {std::string(t.total), 0, TextAlign::Right},
                     {std::string(t.national), 0, TextAlign::Right},
                     {std::string(t.world), 0, TextAlign::Right}});
  letter.Row({worldCategory, std::to_string(total), national > 0 ? std::to_string(national) : "-",
              std::to_string(world)});
  letter.EndTable();
}

std::string Where(const QuotedLine& q) {
  return q.call + " " + q.file + ":" + std::to_string(q.line);
}

void Quote(PdfLetter& letter, const QuotedLine& q) {
  letter.Paragraph(Where(q) + ": " + q.text, kMono, {TextAlign::Left, 6, 1.5});
}

// Prints a bold head line with the error list's remark, then an explanation chosen by the reason.
// Reasons with no lines to compare return inside the switch. Those that break out must have made
// sure that q.other is set, because the code after the switch dereferences it without a test.
void OneLost(PdfLetter& letter, const LostQso& q, const ReportTexts& t) {
  const BlockStyle inset{TextAlign::Left, 6, 1};
  letter.KeepSpace(30);
  letter.Paragraph({{q.date + " " + q.time + " " + q.call, kBold},
                    {"   " + std::string(t.checkRemark) + ": " + q.remark, kSmall}},
                   {TextAlign::Left, 0, 1});
  // The distance in brackets, to end a sentence: -7 gives " (7 minutes apart)", 0 the words for
  // the same minute, and no value gives nothing. The sign is dropped, so the text does not tell
  // which log has the earlier time.
  const auto apart = [&]() -> std::string {
    if (!q.minutesApart) return "";
    return *q.minutesApart == 0
               ? " (" + std::string(t.sameMinute) + ")"
               : " (" +
                     Fill(t.minutesApart,
                          {{"minutes", std::to_string(std::abs(*q.minutesApart))}}) +
                     ")";
  };
  switch (q.reason) {
    case LostReason::NoLog:
      letter.Paragraph(
          Fill(t.noLogOthers, {{"call", q.call}, {"count", std::to_string(q.othersWorked)}}),
          kSmall, inset);
      return;
    case LostReason::Unique:
      letter.Paragraph(Fill(t.uniqueNoOther, {{"call", q.call}}), kSmall, inset);
      return;
    case LostReason::Double:
      if (q.other) {
        letter.Paragraph(std::string(t.doubleOf) + ":", kSmall, inset);
        Quote(letter, *q.other);
      }
      return;
    case LostReason::NotInLog:
      // With no nearest line there is nothing to quote or compare, so this sentence ends the
      // entry.
      if (!q.other) {
        letter.Paragraph(Fill(t.noLineNamesYou, {{"call", q.call}}), kSmall, inset);
        return;
      }
      letter.Paragraph(Fill(t.nearestLine, {{"call", q.call}}) + apart() + ":", kSmall, inset);
      break;
    // The reasons where both logs have a line but differ. Without the other line the entry stays
    // at its head line and remark. A new LostReason lands here unless it gets a case of its own.
    default:
      if (!q.other) return;
      letter.Paragraph(Fill(t.otherLine, {{"call", q.call}}) + apart() + ":", kSmall, inset);
      break;
  }
  Quote(letter, *q.other);
  // d.item picks its label by position, so the enum and the items of both languages must keep one
  // order. A value empty on either side prints as "-".
  for (const ItemDifference& d : q.differences)
    letter.Paragraph(
        {{std::string(t.items[static_cast<size_t>(d.item)]) + ": ", kSmall},
         {std::string(t.yours) + " " + (d.mine.empty() ? "-" : d.mine), kBold},
         {"; " + std::string(t.theirs) + " " + (d.theirs.empty() ? "-" : d.theirs), kSmall}},
        {TextAlign::Left, 6, 0.8});
  // Reached only by the reasons that break out of the switch; the returning ones never print it.
  if (q.costOther) {
    letter.Paragraph(Fill(t.costOther, {{"call", q.call}}) + ":", kSmall, inset);
    Quote(letter, *q.costOther);
  }
}

// Two counts run through the section: lost.all is the number of lost QSOs, lost.shown holds those
// to print. With 120 in all and 100 shown, the opening sentence says 120, the group headings add
// up to 100, and the closing sentence tells of 20 more in the error list.
void Band(PdfLetter& letter, const EntrantBand& b, const ReportTexts& t,
          const ReportAdditions& additions, const std::string& call) {
  letter.Heading(Fill(t.bandHeading, {{"band", b.band}}), 1);
  (void)additions;
  (void)call;
  if (b.lost.all == 0) {
    letter.Paragraph(t.noLost);
  } else {
    letter.Paragraph(Fill(t.lostCount, {{"count", std::to_string(b.lost.all)}}));
    // One pass per reason groups the QSOs in the enum's order and keeps the order of shown within
    // a group. The texts need a heading for each value up to kLostReasonCount, since reason
    // indexes them directly.
    for (int reason = 0; reason < kLostReasonCount; ++reason) {
      size_t n = 0;
      for (const LostQso& q : b.lost.shown) n += static_cast<int>(q.reason) == reason;
      if (n == 0) continue;
      letter.KeepSpace(40);  // the group's heading with its first QSO
      letter.Heading(
          std::string(t.reasons[static_cast<size_t>(reason)]) + " (" + std::to_string(n) + ")", 3);
      for (const LostQso& q : b.lost.shown)
        if (static_cast<int>(q.reason) == reason) OneLost(letter, q, t);
    }
    // The test also guards the subtraction below, which is unsigned and would wrap round if shown
    // were the larger.
    if (b.lost.all > b.lost.shown.size())
      letter.Paragraph(
          Fill(t.moreLost, {{"count", std::to_string(b.lost.all - b.lost.shown.size())},
                            {"file", "Lista_Erori_" + b.band + ".pdf"}}));
  }
  if (b.account.costOthers > 0) {
    letter.Heading(t.costOthersHeading, 3);
    letter.Paragraph(Fill(t.costOthersCount, {{"count", std::to_string(b.account.costOthers)}}));
  }
  if (!b.analysis.empty()) {
    letter.Heading(t.analysisHeading, 3);
    // Its block's own title line ("====== Analysis of ...") is the heading above.
    for (const std::string& line : b.analysis)
      if (!line.empty() && line.rfind("======", 0) != 0) letter.Paragraph(line, kSmall);
  }
}

// A section that another part of the run fills; nothing while it has no paragraph.
void Added(PdfLetter& letter, std::string_view heading,
           const std::map<std::string, std::vector<std::string>, std::less<>>& by,
           const std::string& call) {
  const auto it = by.find(call);
  if (it == by.end() || it->second.empty()) return;
  letter.Heading(heading, 2);
  for (const std::string& p : it->second) letter.Paragraph(p);
}

}  // namespace

// Fills the letter but does not write it: naming the target and calling Output is left to the
// caller.
void BuildEntrantReport(PdfLetter& letter, const ProgramState& st, const std::string& call,
                        const std::vector<EntrantBand>& bands, const ReportTexts& t,
                        const ReportAdditions& additions) {
  // The page text goes in with {page} and {pages} unfilled, because the number of pages is not
  // known before the letter is complete.
  letter.SetFooter(call + " · " +
                       (additions.contestName.empty() ? "DRAVELEN 20" + st.settings.contestYear
                                                      : additions.contestName),
                   std::string(t.page));
  Header(letter, st, call, t, additions);
  Standings(letter, st, call, bands, t);
  // Seams for the committee's decisions and what changed since the last publication.
  Added(letter, t.lang == "ro" ? "Deciziile comisiei" : "The committee's decisions",
        additions.decisions, call);
  Added(letter,
        t.lang == "ro" ? "Ce s-a schimbat de la publicarea anterioară"
                       : "What changed since the last publication",
        additions.changes, call);
  // Its words speak of the explanations "below", so it must stay ahead of the bands.
  letter.Paragraph(t.scoreStands, kSmall);
  for (const EntrantBand& b : bands) Band(letter, b, t, additions, call);
}

std::vector<std::string> BandsLeftOut(const ProgramState& st,
                                      const std::vector<std::string>& done) {
  std::vector<std::string> out;
  const std::string base = st.settings.programFolder.empty() ? "." : st.settings.programFolder;
  for (const BandInfo& b : BandTable()) {
    if (std::find(done.begin(), done.end(), b.label) != done.end()) continue;
    FolderListing listing;
    try {
      listing = ListFolder(JoinPath(base, b.folder));
    } catch (const std::exception&) {
      continue;  // a folder that cannot be read holds nothing a run could take either
    }
    // One entry that is not a folder is enough for the band to count as holding logs; subfolders
    // alone are not.
    if (std::any_of(listing.entries.begin(), listing.entries.end(),
                    [](const FolderEntry& e) { return e.kind != EntryKind::Folder; }))
      out.push_back(b.label);
  }
  return out;
}

// The order of the steps matters: a manifest naming old and new files, the reports, the sync, the
// removal of stale files, then the final manifest. A run stopped between the two manifest writes
// leaves one with an empty run id that still names each report it may have written.
void WriteEntrantReports(ProgramState& st, const EntrantBook& book, ReportLanguageChoice lang,
                         const ReportAdditions& additions) {
  // Tested before the folder is touched, so a partial run leaves the earlier reports and their
  // manifest as they were.
  if (const std::vector<std::string> left = BandsLeftOut(st, book.Bands()); !left.empty()) {
    std::string bands;
    for (const std::string& b : left) bands += (bands.empty() ? "" : ", ") + b;
    st.record.warnings.push_back(
        {"partial_entrant_reports",
         "",
         {},
         "no station report written: the run left out " + bands +
             " MHz, which hold logs too, and a report must show a station's whole contest; run "
             "with --band all"});
    return;
  }
  st.record.doing = "writing the station reports";
  const std::string folder = st.StagedPath("stations");
  if (const Status made = MakeFolders(folder); !made)
    throw std::runtime_error("Cannot make the folder \"" + folder + "\": " + made.Why());
  // Through a link, the writes and removals below would reach a folder somewhere else.
  if (!IsPlainFolder(folder))
    throw std::runtime_error("Cannot write station reports into \"" + folder +
                             "\": it is a symbolic link, not a plain folder");
  RemoveLeftoverTempFiles(folder);
  // calls, bands, names, files and written share one index. bands points into the book, which must
  // therefore stay unchanged until the last letter is built.
  std::vector<std::string> calls;
  std::vector<const std::vector<EntrantBand>*> bands;
  for (const auto& [call, b] : book.Calls()) {
    calls.push_back(call);
    bands.push_back(&b);
  }
  const std::vector<std::string> names = StationFileNames(calls);
  std::vector<std::string> files;
  for (const std::string& n : names) files.push_back(n + ".pdf");
  StationManifest manifest = ReadStationManifest(folder);
  const std::vector<std::string> before = manifest.files;
  // Noted before a report is written, so that a run killed half way still has every report it
  // may have left named, for the next run to remove when it is stale.
  std::vector<std::string> both = before;
  // With A and B before and B and C now, the manifest lists A, B, B, C for the time being. The old
  // list is kept apart in before, so that the removal further down can tell that only A is stale.
  both.insert(both.end(), files.begin(), files.end());
  manifest.files = both;
  manifest.runId.clear();
  WriteStationManifest(folder, manifest);

  // char and not bool: std::vector<bool> packs its elements into shared bytes, so ranges working
  // at the same time could write to the same byte. Each range sets only its own elements.
  std::vector<char> written(calls.size(), 0);
  // Runs outside the shared work, so that st is not changed while letters read it.
  const auto record = [&] {
    for (size_t i = 0; i < calls.size(); ++i)
      if (written[i]) st.record.writtenFiles.push_back(JoinPath(folder, files[i]));
  };
  try {
    ShareOut(calls.size(), 4, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        const std::string path = JoinPath(folder, files[i]);
        PdfLetter letter;
        letter.NameTarget(path);
        letter.WriteOnCallersThread();
        // The single sync of the file system after the loop stands in for one per file.
        letter.SkipSyncToDisk();
        BuildEntrantReport(letter, st, calls[i], *bands[i], TextsOf(LanguageFor(lang, calls[i])),
                           additions);
        letter.Output(path);
        // Set after Output returns, so a report that failed is not recorded as written.
        written[i] = 1;
      }
    });
  } catch (...) {
    // Reports finished before the failure are recorded as well; the bare throw then passes on the
    // original exception.
    record();
    throw;
  }
  record();
  // Must come before the removal: old reports go only when the new ones are on disk. If it fails,
  // the manifest naming both sets stays for the next run.
  if (const Status synced = SyncFileSystemOf(folder); !synced)
    throw std::runtime_error(synced.Why());
  RemoveStaleReports(folder, before, files);
  // The per-band reports of earlier versions: each band folder's named files, then the folder
  // when nothing else is left in it.
  for (const auto& [bandLabel, band] : manifest.bands) {
    const std::string& label = bandLabel;  // a lambda cannot take a structured binding
    // The label comes from the manifest and becomes part of a path, so only labels of the band
    // table are followed. Others are skipped, and their entries vanish with the clear below.
    const bool known = std::any_of(BandTable().begin(), BandTable().end(),
                                   [&](const BandInfo& b) { return label == b.label; });
    if (!known) continue;
    const std::string bandFolder = JoinPath(folder, label);
    // The empty list means that no file is kept: all those the manifest names for this band are
    // stale.
    RemoveStaleReports(bandFolder, band.files, {});
    if (IsPlainFolder(bandFolder)) (void)RemoveEmptyFolder(bandFolder);
  }
  manifest.bands.clear();
  manifest.files = files;
  manifest.runId = st.record.runId;
  WriteStationManifest(folder, manifest);
}

}  // namespace corvane
