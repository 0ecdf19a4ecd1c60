/*
 * Tells a station why QSOs of its log did not count, as lines of text (Lines) and as separate
 * items (Lost). The AccountText constructor does the gathering: it picks the records with remarks
 * up to a cap for each station, finds the lines of other logs that explain them, and has LogLines
 * read those lines from the log files on two threads. The const methods then only look things up
 * by record number, the index in the band's QSO list that ties all these tables together. A line
 * not asked for before the reading is quoted with empty text.
 */
#include "publish/station_account.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "crosscheck/confirmation.h"
#include "intake/edi_reader.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "platform/task_group.h"
#include "rules/qso_time.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

constexpr size_t kShownLine = 80;  // of a line as it stands in its file: one line of the page

// One decimal, so 1 of 8 gives "12.5%". A whole of zero gives "-" rather than a division by zero.
std::string Percent(long long part, long long whole) {
  if (whole <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// An empty field is spelled out, since a blank in the middle of a sentence would be overlooked.
std::string Str(std::string_view v) {
  return v.empty() ? "(nothing)" : std::string(v);
}

// What the two sides logged for each check that failed between this station's record `r` and the
// worked station's line `l`, in the order the error report names the checks.
void Differences(std::vector<std::string>& out, const QsoRecord& r, const QsoRecord& l,
                 uint8_t checks, int minutes) {
  const std::string x(r[kWorkedCall]);
  for (int c = 0; c < kMismatchCount; ++c) {
    // Bit c of the mask stands for check c: a mask with bits 0 and 3 set gives two lines, in that
    // order.
    if (!(checks & (1u << c))) continue;
    std::string line = "   ";
    switch (c) {
      case kMismatchQthOther:
        line += x + " logged your locator as " + Str(l[kRcvdLocator]) + "; you give " +
                Str(r[kOwnLocator]);
        break;
      case kMismatchQth:
        line += "you logged the locator of " + x + " as " + Str(r[kRcvdLocator]) + "; " + x +
                " gives " + Str(l[kOwnLocator]);
        break;
      case kMismatchDateTime:
        line += "you logged " + Str(r[kDate]) + " " + Str(r[kTime]) + "; " + x + " logged " +
                Str(l[kDate]) + " " + Str(l[kTime]);
        // Without a known gap the two moments are still shown, just with no count of minutes. The
        // gap is signed, hence the abs.
        if (minutes != MatchedLine::kNoMinutes)
          line += " (" + std::to_string(std::abs(minutes)) + " minutes apart)";
        break;
      case kMismatchRstOther:
        line += "you logged sending " + Str(r[kSentRst]) + "; " + x + " logged receiving " +
                Str(l[kRcvdRst]);
        break;
      case kMismatchRst:
        line += "you logged receiving " + Str(r[kRcvdRst]) + " from " + x + "; " + x +
                " logged sending " + Str(l[kSentRst]);
        break;
      case kMismatchSerialOther:
        line += "you logged sending " + Str(r[kSentNumber]) + "; " + x + " logged receiving " +
                Str(l[kRcvdNumber]);
        break;
      case kMismatchSerial:
        line += "you logged receiving " + Str(r[kRcvdNumber]) + " from " + x + "; " + x +
                " logged sending " + Str(l[kSentNumber]);
        break;
      case kMismatchMode:
        line += "you logged mode " + Str(r[kMode]) + " sending " + Str(r[kSentRst]) + "; " + x +
                " logged mode " + Str(l[kMode]) + " sending " + Str(l[kSentRst]);
        break;
      default:
        // This continues the loop, not the switch: a check with no wording here adds no line,
        // where a break would push a blank one.
        continue;
    }
    out.push_back(std::move(line));
  }
}

// The error report's text of a check without its blank and comma: "Serial mismatch (other ham)".
std::string MismatchName(int check) {
  // The check is used as an index without a test, so it must be from 0 to kMismatchCount - 1.
  std::string_view t = TrimView(kMismatchTexts[static_cast<size_t>(check)]);
  if (!t.empty() && t.back() == ',') t.remove_suffix(1);
  return std::string(t);
}

// The remark of an error report entry: what follows its QSO echo (eleven fields, each ended by
// ";"), without the blank before it and a comma after it.
std::string RemarkOf(std::string_view entry) {
  // Each round moves past one more ";", so after eleven of them `at` is where the remark begins.
  // An entry with fewer ends the loop at npos and is then taken whole as the remark.
  size_t at = 0;
  for (int k = 0; k < 11 && at != std::string_view::npos; ++k) {
    at = entry.find(';', at);
    if (at != std::string_view::npos) ++at;
  }
  std::string_view remark = TrimView(at == std::string_view::npos ? entry : entry.substr(at));
  if (!remark.empty() && remark.back() == ',') remark.remove_suffix(1);
  return std::string(remark);
}

// A QSO's moment with its date written in six digits (YYMMDD) or eight (YYYYMMDD), as logs do.
std::optional<int> LooseMinute(std::string_view date, std::string_view time) {
  // Dropping the first two digits brings 20240907 to 240907, so that logs using either form can be
  // compared. The result is empty when QsoMinute makes no moment of it, and callers must test for
  // that.
  date = TrimView(date);
  if (date.size() == 8) date.remove_prefix(2);
  return QsoMinute(date, TrimView(time));
}

// The limit itself is still near enough: 60 minutes apart is taken, 61 is not.
constexpr int kNearestWithin = 60;  // minutes either side

std::string Utf8(std::string_view cp1253) {
  return Cp1253ToUtf8(cp1253);
}

// Every item the two sides logged differently, both values as written: this station's record `r`
// and the other log's line `l`.
std::vector<ItemDifference> ItemDifferences(const QsoRecord& r, const QsoRecord& l,
                                            std::optional<int> minutes) {
  std::vector<ItemDifference> out;
  // `same` is settled by the caller on the raw fields; the conversion to UTF-8 is for the values
  // that are kept.
  const auto add = [&](QsoItem item, std::string_view mine, std::string_view theirs, bool same) {
    if (!same) out.push_back({item, Utf8(mine), Utf8(theirs)});
  };
  // A known gap decides before the spelling does: 240907 and 20240907 at the same time are 0
  // minutes apart and no difference. Only when no gap is known are date and time compared as
  // written.
  const bool sameMoment =
      minutes ? *minutes == 0 : SameBytes(r[kDate], l[kDate]) && SameBytes(r[kTime], l[kTime]);
  add(QsoItem::Time, std::string(r[kDate]) + " " + std::string(r[kTime]),
      std::string(l[kDate]) + " " + std::string(l[kTime]), sameMoment);
  add(QsoItem::Mode, r[kMode], l[kMode], SameBytes(r[kMode], l[kMode]));
  // From here on the fields are compared crosswise: what one side sent against what the other
  // received. Pairing sent with sent would report differences between two correct logs.
  add(QsoItem::ReportSent, r[kSentRst], l[kRcvdRst], SameBytes(r[kSentRst], l[kRcvdRst]));
  add(QsoItem::ReportReceived, r[kRcvdRst], l[kSentRst], SameBytes(r[kRcvdRst], l[kSentRst]));
  // Serials go through SameNumber and not the byte comparison used for the other fields.
  add(QsoItem::SerialSent, r[kSentNumber], l[kRcvdNumber],
      SameNumber(r[kSentNumber], l[kRcvdNumber]));
  add(QsoItem::SerialReceived, r[kRcvdNumber], l[kSentNumber],
      SameNumber(r[kRcvdNumber], l[kSentNumber]));
  add(QsoItem::LocatorSent, r[kOwnLocator], l[kRcvdLocator],
      SameBytes(r[kOwnLocator], l[kRcvdLocator]));
  add(QsoItem::LocatorReceived, r[kRcvdLocator], l[kOwnLocator],
      SameBytes(r[kRcvdLocator], l[kOwnLocator]));
  return out;
}

// The group of a near match: its first failed check.
LostReason ReasonOfChecks(uint8_t checks) {
  // The lowest set bit wins, so a QSO that failed several checks still lands in one group. A mask
  // of 0, which is also what Item passes when it finds no matched line, ends as NotInLog.
  for (int c = 0; c < kMismatchCount; ++c) {
    if (!(checks & (1u << c))) continue;
    switch (c) {
      case kMismatchQthOther:
      case kMismatchQth:
        return LostReason::Locator;
      case kMismatchDateTime:
        return LostReason::Time;
      case kMismatchRstOther:
      case kMismatchRst:
        return LostReason::Report;
      case kMismatchSerialOther:
      case kMismatchSerial:
        return LostReason::Serial;
      default:
        return LostReason::Mode;
    }
  }
  return LostReason::NotInLog;
}

// The length is compared first, as the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

LogLines::LogLines(const ProgramState& st, const std::vector<uint32_t>& lineNumbers)
    : folder_(st.LogFolder()), lineNumbers_(lineNumbers) {
  // With no intake the list of files stays empty: Want then takes no record and FileOf gives an
  // empty name.
  if (st.record.intake.empty()) return;
  int next = 0;
  for (const FileRecord& f : st.record.intake.back().files) {
    // Only files that were read take up record numbers. Counting another one here would shift the
    // start of each file after it, and lines would be quoted from the wrong log.
    if (f.fate != FileFate::Read) continue;
    names_.push_back(f.name);
    starts_.push_back(next);
    // Each start is the sum of the QSO lines before it: files of 3, 0 and 5 lines start at records
    // 0, 3 and 3.
    next += f.qsoLines;
  }
}

// Finds the last file that starts at or before the record. With starts 0, 3 and 3, record 3 gives
// the third file, so a file without QSO lines is passed over. There must be a start at or below
// the record, or the - 1 wraps round; FileOf and Want check this first.
size_t LogLines::FileIndex(int record) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), record);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

std::string LogLines::FileOf(int record) const {
  if (starts_.empty() || record < starts_.front()) return {};
  return names_[FileIndex(record)];
}

// Lines are numbered from 1, so 0 is free to mean that no line is known for the record. A negative
// record is answered the same way.
uint32_t LogLines::LineOf(int record) const {
  return record >= 0 && static_cast<size_t>(record) < lineNumbers_.size()
             ? lineNumbers_[static_cast<size_t>(record)]
             : 0;
}

// A record with no known line or file is dropped quietly, so callers may pass a negative "none"
// without a test. This also ensures that each record kept here is valid for FileIndex.
void LogLines::Want(int record) {
  if (LineOf(record) > 0 && !starts_.empty() && record >= starts_.front())
    wanted_.push_back(record);
}

// Call it once all the Want calls are done. ReadFiles needs the sorted order to go through each
// file in one pass, and Text needs it for its binary search. Duplicates go because several QSOs
// may quote the same line. The texts get their full size before the threads start: each thread
// then fills its own range, and nothing is moved under the other.
void LogLines::Read() {
  std::sort(wanted_.begin(), wanted_.end());
  wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
  texts_.assign(wanted_.size(), {});
  // The second core reads the files of the later half of the lines (split where a file begins).
  size_t half = wanted_.size() / 2;
  // The split moves up to the end of the file it falls in, so that no file is read by both
  // threads. With ten lines wanted and a file holding places 3 to 7, the split goes from 5 to 8.
  // If one file holds them all, the helper's range is empty; with a single line wanted, the helper
  // has it and this thread's range is empty.
  if (half > 0) {
    const size_t file = FileIndex(wanted_[half]);
    while (half < wanted_.size() && FileIndex(wanted_[half]) == file) ++half;
  }
  TaskGroup helper;
  helper.Run([&] { ReadFiles(half, wanted_.size()); });
  ReadFiles(0, half);  // should it fail, the group joins the other thread first
  // The helper uses `half` and the texts by reference, so it must be done before this method
  // returns.
  helper.Wait();
}

void LogLines::ReadFiles(size_t from, size_t to) {
  // Records of one file are consecutive, as are their lines: one pass over each file.
  for (size_t w = from; w < to;) {
    const size_t file = FileIndex(wanted_[w]);
    const size_t first = w;
    while (w < to && FileIndex(wanted_[w]) == file) ++w;
    size_t next = first;
    uint32_t number = 1;
    bool lastWasCr = false;
    std::string line;
    // Runs at the end of each line of the file, wanted or not, to keep the number in step. Records
    // that share a line number each get the text. `next` moves on only past smaller numbers, so
    // the wanted lines are walked once for the whole file.
    const auto endLine = [&] {
      while (next < w && LineOf(wanted_[next]) < number) ++next;
      for (size_t k = next; k < w && LineOf(wanted_[k]) == number; ++k)
        texts_[k] = line.substr(0, kShownLine);
      line.clear();
      ++number;
    };
    // The group's last record has its highest line number, as the lines rise with the records;
    // reading can stop there.
    const uint32_t lastWanted = LineOf(wanted_[w - 1]);
    ReadFileUntil(
        folder_ + names_[file],
        [&](std::string_view bytes) {
          while (!bytes.empty() && number <= lastWanted) {
            // The two bytes of a CR LF may come in different pieces, so the flag is kept between
            // calls. Without it the LF would count as a line of its own and each later number
            // would be one too high. A CR or an LF alone ends a line as well.
            if (lastWasCr && bytes.front() == '\n') bytes.remove_prefix(1);  // the LF of a CR LF
            lastWasCr = false;
            const size_t end = bytes.find_first_of("\r\n");
            const std::string_view piece = bytes.substr(0, end);
            // Only the part that will be shown is stored, so a very long line does not fill
            // memory; its remaining bytes are still scanned for the line end.
            if (line.size() < kShownLine) line.append(piece.substr(0, kShownLine - line.size()));
            // The piece ran out inside a line: what was gathered stays in `line`, and the next
            // piece goes on from it.
            if (end == std::string_view::npos) return true;
            lastWasCr = bytes[end] == '\r';
            endLine();
            bytes.remove_prefix(end + 1);
          }
          return number <= lastWanted;  // the rest of the file holds no line wanted
        },
        kLogSizeCap);
    // The last line of a file may have no line end, so nothing in the loop has closed it.
    if (!line.empty() && number <= lastWanted) endLine();
  }
}

// Gives an empty text for a record that was not wanted. The view points into texts_, so it must
// not outlive this object or a new Read.
std::string_view LogLines::Text(int record) const {
  const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), record);
  return it == wanted_.end() || *it != record
             ? std::string_view()
             : std::string_view(texts_[static_cast<size_t>(it - wanted_.begin())]);
}

// The order of the steps matters: first the records to show are chosen, then the lines that
// explain them are asked for, and the files are read last. Records past maxQsos are counted but
// cost no reading.
AccountText::AccountText(const ProgramState& st, const JudgedBand& lists,
                         const BandAccount& account, size_t maxQsos)
    : st_(st), lists_(lists), account_(account), lines_(st, lists.lineNumbers) {
  const RecordList& qsos = lists.qsos;
  std::vector<bool> shown(static_cast<size_t>(qsos.Count()));
  WithErrors* current = nullptr;  // a station's records come together
  std::string_view currentCall;
  for (int i = 0; i < qsos.Count(); ++i) {
    const QsoOutcome& o = lists.outcomes[static_cast<size_t>(i)];
    if (!o.Has(QsoOutcome::kJudged) || o.errorCount == 0) continue;
    const QsoRecord r(qsos.View(i), kOwnCall);
    // A change of callsign opens that station's entry. A second log of the same call, lying
    // further on, comes back to the same entry and shares its cap.
    if (!current || r[kOwnCall] != currentCall) {
      currentCall = r[kOwnCall];
      current = &withErrors_[currentCall];
    }
    // The count goes up before the record is left out: with a cap of 2 and five such QSOs, `all`
    // is 5 and `shown` holds 2. The difference is what the page reports as left out.
    if (current->all++ >= maxQsos) continue;
    current->shown.push_back(i);
    shown[static_cast<size_t>(i)] = true;
  }
  const auto isShown = [&](uint32_t record) { return record < shown.size() && shown[record]; };
  // The first entry for a record is kept. The map holds pointers into lists.doubles, so the lists
  // must outlive this object.
  for (const OtherLine& d : lists.doubles)
    if (isShown(d.record)) doubles_.try_emplace(d.record, &d);
  for (const auto& [record, line] : account.matchedRecord)
    if (isShown(static_cast<uint32_t>(record))) lines_.Want(line);
  for (const auto& [record, d] : doubles_) lines_.Want(static_cast<int>(d->other));
  // Must come after `shown` is filled and before the next loop, which asks for the lines it finds.
  FindTrueNearest(shown);
  for (const auto& [record, n] : trueNearest_) lines_.Want(static_cast<int>(n.other));
  for (const auto& [record, line] : account.costTo)
    if (isShown(static_cast<uint32_t>(record))) lines_.Want(line);
  lines_.Read();
}

// Explains one entry of the error report. The cases go from no log, through not found and double,
// to near match, and each returns, so their order decides for a record that fits more than one.
// Item goes through the same order; a change here usually belongs there too.
void AccountText::Other(std::vector<std::string>& out, int record, std::string_view entry) const {
  const RecordList& qsos = lists_.qsos;
  const QsoRecord r(qsos.View(record));
  const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
  const MatchedLine* matched = MatchedOf(lists_, static_cast<uint32_t>(record));
  const MatchedLine m = matched ? *matched : MatchedLine{};
  const std::string x(r[kWorkedCall]);
  // One line a QSO names it by its date, time and call and gives the error report's remark.
  std::string head =
      std::string(r[kDate]) + " " + std::string(r[kTime]) + " " + x + ": " + RemarkOf(entry);
  const auto where = [&](int line) {
    // Named by its callsign, never its file: a file's name is often its sender's mailbox.
    return std::string(QsoRecord(qsos.View(line), kOwnCall)[kOwnCall]) + " line " +
           std::to_string(lines_.LineOf(line));
  };
  // A line of the other log, as it stands in its file.
  const auto theLine = [&](int line) {
    out.push_back("   " + where(line) + ": " + std::string(lines_.Text(line)));
  };
  if (o.Has(QsoOutcome::kNoLog)) {
    const auto it = account_.noLogWorkedBy.find(x);
    // The count includes this station, so 3 in the table means "2 other logs worked it". A call
    // missing from the table counts as 1, which leaves 0 others: a unique.
    const int others = (it == account_.noLogWorkedBy.end() ? 1 : it->second) - 1;
    out.push_back(head + (others == 0 ? std::string("; no other log has it: a unique")
                                      : "; " + std::to_string(others) + " other log" +
                                            (others == 1 ? "" : "s") + " worked it"));
    return;
  }
  if (o.Has(QsoOutcome::kNotFound)) {
    const auto n = trueNearest_.find(static_cast<uint32_t>(record));
    if (n == trueNearest_.end()) {
      out.push_back(head + "; no line of its log names you within 60 minutes");
      return;
    }
    const int line = static_cast<int>(n->second.other);
    out.push_back(head + "; its line naming you nearest in time, " +
                  std::to_string(std::abs(n->second.minutes)) + " minutes apart:");
    theLine(line);
    const QsoRecord l(qsos.View(line));
    std::string ignored;
    // The nearest line was found by time alone, so the checks are worked out here for this pair.
    // The score and the text that come with them are not used.
    uint8_t checks = 0;
    ConfirmationScore(r, l, st_.settings.contestDate, st_.settings.secondDay, ignored, &checks);
    Differences(out, r, l, checks, n->second.minutes);
    return;
  }
  // A double is told by the end of its entry's text, not by a flag of the outcome. If the report's
  // wording changes, this test must change with it, here and in Item; otherwise doubles are
  // explained as near matches.
  if (EndsWith(entry, " Double, already counted")) {
    const auto d = doubles_.find(static_cast<uint32_t>(record));
    if (d == doubles_.end()) {
      out.push_back(head);
      return;
    }
    const int twin = static_cast<int>(d->second->other);
    // Usually the twin is the station's own earlier line. A record that is its own twin has no
    // such line to show, so the other station's line is named instead, if there is one.
    if (const int first = BandAccount::Find(account_.matchedRecord, record);
        twin == record && first >= 0) {
      out.push_back(head + "; " + x + " logged it more than once, and it counted once, with " +
                    where(first));
    } else {
      out.push_back(head + "; counted before, with your");
      theLine(twin);
    }
    return;
  }
  // A near match: the line the cross-check chose, and what each side logged.
  const int line = BandAccount::Find(account_.matchedRecord, record);
  if (line < 0) {
    out.push_back(head);
    return;
  }
  // The QSO did count, so the entry is explained without a list of differences, which would read
  // as a loss.
  if (o.Has(QsoOutcome::kCounted)) {
    out.push_back(head + "; counted with " + where(line) + ", this near match reported beside it");
    return;
  }
  out.push_back(head + "; the line of " + x + ":");
  theLine(line);
  const QsoRecord l(qsos.View(line));
  // If either moment can't be read, the marker kNoMinutes makes Differences leave out the count of
  // minutes.
  const auto mine = QsoMinute(r[kDate], r[kTime]), theirs = QsoMinute(l[kDate], l[kTime]);
  Differences(out, r, l, m.mismatches, mine && theirs ? *mine - *theirs : MatchedLine::kNoMinutes);
  if (const int32_t lost = BandAccount::Find(account_.costTo, record); lost >= 0)
    out.push_back("   your copying error also cost " + x + " this QSO (its " + where(lost) + ")");
}

// Adds the totals for one station, from what it claimed to what was left after the check, and ends
// with the reason for a zero score if there is one.
void AccountText::Figures(std::vector<std::string>& out, const StationAccount& s) const {
  const int lost = s.qsos - s.confirmed;
  out.push_back("Claimed against checked:");
  out.push_back("   QSO lines " + std::to_string(s.qsos) + ": confirmed " +
                std::to_string(s.confirmed) + ", not counted " + std::to_string(lost) +
                " (no log " + std::to_string(s.noLog) + ", not found " +
                std::to_string(s.notFound) + ", near matches " + std::to_string(s.partial) +
                ", doubles " + std::to_string(s.doubles) + ")");
  std::string checks;
  for (int c = 0; c < kMismatchCount; ++c)
    if (const int k = s.byCheck[static_cast<size_t>(c)]; k > 0)
      checks += (checks.empty() ? "" : ", ") + MismatchName(c) + " " + std::to_string(k);
  if (!checks.empty()) out.push_back("   near matches by check: " + checks);
  // Measured against the checkable QSOs, not the whole log: 6 lost of 150 checkable is 4.0%, even
  // if the log has 200 lines.
  out.push_back("   error rate " + Percent(s.lostCheckable, s.checkable) + " of the " +
                std::to_string(s.checkable) +
                " QSOs that could be checked (the worked station sent a log)");
  std::string claimed = "   claimed points " + std::to_string(s.claimedPoints);
  if (!s.claimedScore.empty()) claimed += " (the log's \"CToSc=\": " + s.claimedScore + ")";
  out.push_back(claimed);
  // The loss is given as a share of the claim: 12000 claimed and 11400 checked is "5.0% less". It
  // is left out when nothing was claimed or the check took nothing away.
  std::string checked = "   checked raw points " + std::to_string(s.rawPoints);
  if (s.claimedPoints > 0 && s.rawPoints < s.claimedPoints)
    checked += " (" + Percent(s.claimedPoints - s.rawPoints, s.claimedPoints) + " less)";
  out.push_back(checked + "; band ranking points " +
                (s.rankedPoints ? std::to_string(*s.rankedPoints) : std::string("-")));
  // firstBadClaim is a record number, so 0 is a valid one and a negative value means there was
  // none.
  if (s.firstBadClaim >= 0)
    out.push_back("   points fields that are no number, counted as 0: " +
                  std::to_string(s.badClaims) + ", the first on " +
                  std::string(QsoRecord(lists_.qsos.View(s.firstBadClaim), kOwnCall)[kOwnCall]) +
                  " line " + std::to_string(lines_.LineOf(s.firstBadClaim)) + ": \"" +
                  std::string(QsoRecord(lists_.qsos.View(s.firstBadClaim))[kClaimedPoints]) + "\"");
  out.push_back("   your copying errors cost other stations " + std::to_string(s.costOthers) +
                " QSO" + (s.costOthers == 1 ? "" : "s"));
  if (s.zero == ZeroReason::None) return;
  out.push_back("Why 0 points:");
  const std::string keeps =
      "; the multi-band total keeps the band's " + std::to_string(s.rawPoints) + " points";
  // The else takes each reason other than CheckLog, so a new ZeroReason needs a branch of its own
  // or it is explained as the minimum-YO rule.
  if (s.zero == ZeroReason::CheckLog)
    out.push_back("   a check log: listed without points" + keeps);
  else
    out.push_back("   the minimum-YO rule: " + std::to_string(s.romanian) + " confirmed QSO" +
                  (s.romanian == 1 ? "" : "s") + " with Romanian stations, " +
                  std::to_string(account_.minimumYo) + " needed" + keeps);
}

// A call with no account gives no lines at all, not even the heading. A station without remarks
// gets the heading and the figures.
std::vector<std::string> AccountText::Lines(const std::string& call) const {
  std::vector<std::string> out;
  const StationAccount* s = account_.Of(call);
  if (!s) return out;
  out.push_back("");
  out.push_back("======  Account of " + call + " log (for information: the score stands)  ======");
  const auto it = withErrors_.find(call);
  if (it != withErrors_.end()) {
    out.push_back("The other side of each QSO not counted:");
    const WithErrors& w = it->second;
    for (const int record : w.shown) {
      const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
      // A record's entries lie together in the error list, from firstError on, and each gets its
      // own explanation; a QSO may therefore appear twice.
      for (uint32_t k = 0; k < o.errorCount; ++k) {
        Other(out, record, lists_.errors.View(static_cast<int>(o.firstError + k)));
      }
    }
    if (w.all > w.shown.size())
      out.push_back("... and " + std::to_string(w.all - w.shown.size()) +
                    (w.all - w.shown.size() == 1 ? " more QSO" : " more QSOs") +
                    " with remarks left out here: Lista_Erori_" + st_.settings.bandLabel +
                    ".pdf holds every one");
  }
  Figures(out, *s);
  return out;
}

}  // namespace corvane

namespace corvane {

// For each shown QSO marked as not found, looks through the worked station's logs for the line
// that names this station and lies nearest in time. The result is for explanation and changes no
// outcome.
void AccountText::FindTrueNearest(const std::vector<bool>& shown) {
  const RecordList& qsos = lists_.qsos;
  // Where each log's records lie: a station's records come together, a second log of the same
  // call in a run of its own.
  std::unordered_map<std::string_view, std::vector<std::pair<int, int>>> logs;
  // The index of logs below covers the whole band, so it is built only if some shown QSO needs it.
  bool any = false;
  for (size_t i = 0; i < shown.size() && !any; ++i)
    any = shown[i] && lists_.outcomes[i].Has(QsoOutcome::kNotFound);
  if (!any) return;
  for (int i = 0; i < qsos.Count();) {
    const std::string_view call = QsoRecord(qsos.View(i), kOwnCall)[kOwnCall];
    int end = i + 1;
    while (end < qsos.Count() && QsoRecord(qsos.View(end), kOwnCall)[kOwnCall] == call) ++end;
    // A pair is the first record and the one after the last. A call with two logs has two pairs,
    // and both are searched.
    logs[call].push_back({i, end});
    i = end;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i] || !lists_.outcomes[i].Has(QsoOutcome::kNotFound)) continue;
    const QsoRecord r(qsos.View(static_cast<int>(i)), kTime);
    const auto worked =
        logs.find(QsoRecord(qsos.View(static_cast<int>(i)), kWorkedCall)[kWorkedCall]);
    const std::optional<int> mine = LooseMinute(r[kDate], r[kTime]);
    // The QSO then gets no entry, and Other says that no line within 60 minutes was found.
    if (worked == logs.end() || !mine) continue;
    int best = -1, bestApart = 0;
    for (const auto& [first, end] : worked->second)
      for (int k = first; k < end; ++k) {
        const QsoRecord l(qsos.View(k), kWorkedCall);
        if (l[kWorkedCall] != r[kOwnCall]) continue;
        const std::optional<int> theirs = LooseMinute(l[kDate], l[kTime]);
        if (!theirs || std::abs(*mine - *theirs) > kNearestWithin) continue;
        // The comparison is strict, so of two lines equally far away the one with the lower record
        // number stays: for a QSO at 10:00, lines at 09:50 and 10:10 in that order give the first.
        // bestApart keeps its sign, positive when this station's time is the later one.
        if (best < 0 || std::abs(*mine - *theirs) < std::abs(bestApart)) {
          best = k;
          bestApart = *mine - *theirs;
        }
      }
    if (best >= 0)
      trueNearest_.emplace(
          static_cast<uint32_t>(i),
          OtherLine{static_cast<uint32_t>(i), static_cast<uint32_t>(best), bestApart});
  }
}

// Unlike the text account, this also gives the file's name. The text is there only for lines the
// constructor asked for.
QuotedLine AccountText::Quote(int record) const {
  return {Utf8(QsoRecord(lists_.qsos.View(record), kOwnCall)[kOwnCall]),
          NameToUtf8(lines_.FileOf(record)), lines_.LineOf(record), Utf8(lines_.Text(record))};
}

// Gives the same explanation as Other, but as fields in UTF-8 that a page can lay out. Parts that
// don't apply to the reason keep their default values.
LostQso AccountText::Item(int record, std::string_view entry) const {
  const RecordList& qsos = lists_.qsos;
  const QsoRecord r(qsos.View(record));
  const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
  LostQso q;
  q.date = Utf8(r[kDate]);
  q.time = Utf8(r[kTime]);
  q.call = Utf8(r[kWorkedCall]);
  q.remark = Utf8(RemarkOf(entry));
  // Quotes the other line and lists the differences. A gap not handed in is worked out from both
  // moments; if one can't be read it stays empty, and ItemDifferences compares date and time as
  // written.
  const auto show = [&](int line, std::optional<int> minutes) {
    q.other = Quote(line);
    const QsoRecord l(qsos.View(line));
    if (!minutes) {
      const auto a = LooseMinute(r[kDate], r[kTime]), b = LooseMinute(l[kDate], l[kTime]);
      if (a && b) minutes = *a - *b;
    }
    q.minutesApart = minutes;
    q.differences = ItemDifferences(r, l, minutes);
  };
  if (o.Has(QsoOutcome::kNoLog)) {
    const auto it = account_.noLogWorkedBy.find(r[kWorkedCall]);
    q.othersWorked = (it == account_.noLogWorkedBy.end() ? 1 : it->second) - 1;
    q.reason = q.othersWorked == 0 ? LostReason::Unique : LostReason::NoLog;
    return q;
  }
  if (o.Has(QsoOutcome::kNotFound)) {
    q.reason = LostReason::NotInLog;
    if (const auto n = trueNearest_.find(static_cast<uint32_t>(record)); n != trueNearest_.end())
      show(static_cast<int>(n->second.other), n->second.minutes);
    return q;
  }
  // A double gets a quoted line but no differences, since it was not lost to a wrong item.
  if (EndsWith(entry, " Double, already counted")) {
    q.reason = LostReason::Double;
    if (const auto d = doubles_.find(static_cast<uint32_t>(record)); d != doubles_.end()) {
      const int twin = static_cast<int>(d->second->other);
      const int first = BandAccount::Find(account_.matchedRecord, record);
      if (twin != record)
        q.other = Quote(twin);
      else if (first >= 0)
        q.other = Quote(first);
    }
    return q;
  }
  const MatchedLine* matched = MatchedOf(lists_, static_cast<uint32_t>(record));
  q.reason = ReasonOfChecks(matched ? matched->mismatches : 0);
  if (const int line = BandAccount::Find(account_.matchedRecord, record); line >= 0)
    show(line, std::nullopt);
  // Set when the same copying error also took a QSO from the other station; the line quoted is
  // that station's.
  if (const int32_t lost = BandAccount::Find(account_.costTo, record); lost >= 0)
    q.costOther = Quote(lost);
  return q;
}

// The list and the count measure different things: three lost QSOs, one of them with two entries,
// give four items in `shown` but add 3 to `all`.
LostQsos AccountText::Lost(const std::string& call) const {
  LostQsos out;
  const auto it = withErrors_.find(call);
  if (it == withErrors_.end()) return out;
  // Counted by record: a QSO with two entries is one QSO lost.
  size_t shownRecords = 0;
  for (const int record : it->second.shown) {
    const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
    // A near match counted with another line is reported beside it, and lost nothing.
    if (o.Has(QsoOutcome::kCounted)) continue;
    ++shownRecords;
    for (uint32_t k = 0; k < o.errorCount; ++k)
      out.shown.push_back(Item(record, lists_.errors.View(static_cast<int>(o.firstError + k))));
  }
  // Records past the cap are added as a number, because they were not kept one by one: 3 lost
  // among 3 shown, with 10 in all, gives 3 + 7 = 10.
  out.all = shownRecords + (it->second.all - it->second.shown.size());
  return out;
}

}  // namespace corvane
