#include "publish/station_account.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "crosscheck/confirmation.h"
#include "intake/edi_reader.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

constexpr size_t kShownLine = 120;  // of a line as it stands in its file

std::string Percent(long long part, long long whole) {
  if (whole <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string Str(std::string_view v) {
  return v.empty() ? "(nothing)" : std::string(v);
}

// What the two sides logged for each check that failed between this station's record `r` and the
// worked station's line `l`, in the order the error report names the checks.
void Differences(std::vector<std::string>& out, const QsoRecord& r, const QsoRecord& l,
                 uint8_t checks, int minutes) {
  const std::string x(r[kWorkedCall]);
  for (int c = 0; c < kMismatchCount; ++c) {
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
        continue;
    }
    out.push_back(std::move(line));
  }
}

// The error report's text of a check without its blank and comma: "Serial mismatch (other ham)".
std::string MismatchName(int check) {
  std::string_view t = TrimView(kMismatchTexts[static_cast<size_t>(check)]);
  if (!t.empty() && t.back() == ',') t.remove_suffix(1);
  return std::string(t);
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

LogLines::LogLines(const ProgramState& st)
    : folder_(st.LogFolder()),
      bandFolder_(st.settings.bandFolder),
      lineNumbers_(st.lists.QsoLineNumbers) {
  if (st.record.intake.empty()) return;
  int next = 0;
  for (const FileRecord& f : st.record.intake.back().files) {
    if (f.fate != FileFate::Read) continue;
    names_.push_back(f.name);
    starts_.push_back(next);
    next += f.qsoLines;
  }
}

size_t LogLines::FileIndex(int record) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), record);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

std::string LogLines::FileOf(int record) const {
  if (starts_.empty() || record < starts_.front()) return {};
  return bandFolder_ + names_[FileIndex(record)];
}

uint32_t LogLines::LineOf(int record) const {
  return record >= 0 && static_cast<size_t>(record) < lineNumbers_.size()
             ? lineNumbers_[static_cast<size_t>(record)]
             : 0;
}

void LogLines::Want(int record) {
  if (LineOf(record) > 0 && !starts_.empty() && record >= starts_.front())
    wanted_.try_emplace(record);
}

void LogLines::Read() {
  // Each file once, for all of its lines wanted.
  std::unordered_map<size_t, std::vector<std::pair<uint32_t, int>>> byFile;
  for (const auto& [record, text] : wanted_)
    byFile[FileIndex(record)].emplace_back(LineOf(record), record);
  for (auto& [file, want] : byFile) {
    std::sort(want.begin(), want.end());
    class Catcher : public LineWatcher {
     public:
      Catcher(std::vector<std::pair<uint32_t, int>>& want, LogLines& lines)
          : want_(want), lines_(lines) {}
      void Seen(const LineSeen& l) override {
        while (next_ < want_.size() && want_[next_].first < static_cast<uint32_t>(l.number))
          ++next_;
        for (size_t k = next_;
             k < want_.size() && want_[k].first == static_cast<uint32_t>(l.number); ++k)
          lines_.wanted_[want_[k].second] = std::string(l.text.substr(0, kShownLine));
      }

     private:
      std::vector<std::pair<uint32_t, int>>& want_;
      LogLines& lines_;
      size_t next_ = 0;
    } catcher(want, *this);
    RecordList records;
    EdiReader reader(records, &catcher);
    reader.KeepOnlyTheLastCallsign();
    ReadFileChunks(
        folder_ + names_[file],
        [&](std::string_view bytes) {
          reader.Feed(bytes);
          records.Clear();
        },
        kLogSizeCap);
    reader.Finish();
  }
}

std::string_view LogLines::Text(int record) const {
  const auto it = wanted_.find(record);
  return it == wanted_.end() ? std::string_view() : std::string_view(it->second);
}

AccountText::AccountText(const ProgramState& st, const CheckLists& lists,
                         const BandAccount& account)
    : st_(st), lists_(lists), account_(account), lines_(st) {
  const RecordList& qsos = st.lists.QsoList;
  for (const OtherLine& d : lists.doubles) doubles_.try_emplace(d.record, &d);
  for (const OtherLine& n : lists.nearest) nearest_.try_emplace(n.record, &n);
  for (int i = 0; i < qsos.Count(); ++i) {
    const QsoOutcome& o = lists.outcomes[static_cast<size_t>(i)];
    if (!o.Has(QsoOutcome::kJudged) || o.errorCount == 0) continue;
    const QsoRecord r(qsos.View(i), kOwnCall);
    withErrors_[std::string(r[kOwnCall])].push_back(i);
    const MatchedLine& m = lists.matched[static_cast<size_t>(i)];
    if (m.line != MatchedLine::kNoLine) lines_.Want(RecordAtOffset(qsos, m.line));
    if (const auto d = doubles_.find(static_cast<uint32_t>(i)); d != doubles_.end())
      lines_.Want(static_cast<int>(d->second->other));
    if (const auto n = nearest_.find(static_cast<uint32_t>(i)); n != nearest_.end())
      lines_.Want(static_cast<int>(n->second->other));
    if (account.costTo[static_cast<size_t>(i)] >= 0)
      lines_.Want(account.costTo[static_cast<size_t>(i)]);
  }
  lines_.Read();
}

void AccountText::Other(std::vector<std::string>& out, int record, std::string_view entry) const {
  const RecordList& qsos = st_.lists.QsoList;
  const QsoRecord r(qsos.View(record));
  const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
  const MatchedLine& m = lists_.matched[static_cast<size_t>(record)];
  const std::string x(r[kWorkedCall]);
  const auto where = [&](int line) {
    return lines_.FileOf(line) + " line " + std::to_string(lines_.LineOf(line));
  };
  // A line as it stands in its file goes on a line of its own: the page's width is the entry's.
  const auto shown = [&](int line) {
    out.back() += ":";
    return "      " + std::string(lines_.Text(line));
  };
  if (o.Has(QsoOutcome::kNoLog)) {
    const auto it = account_.noLogWorkedBy.find(x);
    const int others = (it == account_.noLogWorkedBy.end() ? 1 : it->second) - 1;
    out.push_back("   " + x + " sent no log; " +
                  (others == 0 ? std::string("no other log worked it: a unique")
                               : std::to_string(others) + " other log" + (others == 1 ? "" : "s") +
                                     " worked it"));
    return;
  }
  if (o.Has(QsoOutcome::kNotFound)) {
    const auto n = nearest_.find(static_cast<uint32_t>(record));
    if (n == nearest_.end()) {
      out.push_back("   no line of the log of " + x + " names you within 30 minutes of it");
      return;
    }
    const int line = static_cast<int>(n->second->other);
    out.push_back("   the nearest line of " + x + " naming you, " +
                  std::to_string(std::abs(n->second->minutes)) + " minutes apart: " + where(line));
    out.push_back(shown(line));
    const QsoRecord l(qsos.View(line));
    std::string ignored;
    uint8_t checks = 0;
    ConfirmationScore(r, l, st_.settings.contestDate, st_.settings.secondDay, ignored, &checks);
    Differences(out, r, l, checks, n->second->minutes);
    return;
  }
  if (EndsWith(entry, " Double, already counted")) {
    const auto d = doubles_.find(static_cast<uint32_t>(record));
    if (d == doubles_.end()) return;
    const int twin = static_cast<int>(d->second->other);
    if (twin == record && m.line != MatchedLine::kNoLine) {
      out.push_back("   the log of " + x +
                    " holds this QSO more than once; it counted once, with " +
                    where(RecordAtOffset(qsos, m.line)));
    } else {
      out.push_back("   a QSO with " + x + " already counted on this band: " + where(twin));
      out.push_back(shown(twin));
    }
    return;
  }
  // A near match: the line the cross-check chose, and what each side logged.
  if (m.line == MatchedLine::kNoLine) return;
  const int line = RecordAtOffset(qsos, m.line);
  if (o.Has(QsoOutcome::kCounted)) {
    out.push_back("   counted with " + where(line) + " of " + x +
                  "; this near match is reported beside it");
    return;
  }
  out.push_back("   the line of " + x + ": " + where(line));
  out.push_back(shown(line));
  Differences(out, r, QsoRecord(qsos.View(line)), m.mismatches, m.minutes);
  if (const int32_t lost = account_.costTo[static_cast<size_t>(record)]; lost >= 0)
    out.push_back("   your copying error also cost " + x + " this QSO (its " + where(lost) + ")");
}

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
  out.push_back("   error rate " + Percent(s.lostCheckable, s.checkable) + " of the " +
                std::to_string(s.checkable) +
                " QSOs that could be checked (the worked station sent a log)");
  std::string claimed = "   claimed points " + std::to_string(s.claimedPoints);
  if (!s.claimedScore.empty()) claimed += " (the log's \"CToSc=\": " + s.claimedScore + ")";
  out.push_back(claimed);
  std::string checked = "   checked raw points " + std::to_string(s.rawPoints);
  if (s.claimedPoints > 0 && s.rawPoints < s.claimedPoints)
    checked += " (" + Percent(s.claimedPoints - s.rawPoints, s.claimedPoints) + " less)";
  out.push_back(checked + "; band ranking points " +
                (s.rankedPoints.empty() ? std::string("-") : s.rankedPoints));
  if (s.firstBadClaim >= 0)
    out.push_back(
        "   points fields that are no number, counted as 0: " + std::to_string(s.badClaims) +
        ", the first on " + lines_.FileOf(s.firstBadClaim) + " line " +
        std::to_string(lines_.LineOf(s.firstBadClaim)) + ": \"" +
        std::string(QsoRecord(st_.lists.QsoList.View(s.firstBadClaim))[kClaimedPoints]) + "\"");
  out.push_back("   your copying errors cost other stations " + std::to_string(s.costOthers) +
                " QSO" + (s.costOthers == 1 ? "" : "s"));
  if (s.zero == ZeroReason::None) return;
  out.push_back("Why 0 points:");
  const std::string keeps =
      "; the multi-band total keeps the band's " + std::to_string(s.rawPoints) + " points";
  if (s.zero == ZeroReason::CheckLog)
    out.push_back("   a check log: listed without points" + keeps);
  else
    out.push_back("   the minimum-YO rule: " + std::to_string(s.romanian) + " confirmed QSO" +
                  (s.romanian == 1 ? "" : "s") + " with Romanian stations, " +
                  std::to_string(account_.minimumYo) + " needed" + keeps);
}

std::vector<std::string> AccountText::Lines(const std::string& call) const {
  std::vector<std::string> out;
  const StationAccount* s = account_.Of(call);
  if (!s) return out;
  out.push_back("");
  out.push_back("======  Account of " + call + " log (for information: the score stands)  ======");
  const auto it = withErrors_.find(call);
  if (it != withErrors_.end()) {
    out.push_back("The other side of each QSO not counted:");
    for (const int record : it->second) {
      const QsoOutcome& o = lists_.outcomes[static_cast<size_t>(record)];
      for (uint32_t k = 0; k < o.errorCount; ++k) {
        const std::string_view entry = lists_.errors.View(static_cast<int>(o.firstError + k));
        out.emplace_back(entry);
        Other(out, record, entry);
      }
    }
  }
  Figures(out, *s);
  return out;
}

}  // namespace corvane
