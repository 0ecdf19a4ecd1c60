/*
 * Writes a run's results as one JSON document and a set of CSV files. Begin opens the two that
 * hold the QSO table, AddQsos and then AddStandings take each band, and Finish writes the other
 * sections. QSO rows are written while the bands are judged; standings wait in memory and analyses
 * in a scratch file, because in the JSON they come after the whole QSO table. When there are
 * earlier results to compare with, these steps also fill digest_, which WriteChanges compares at
 * the end.
 */
#include "publish/results_export.h"

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "intake/guards.h"
#include "platform/cp1253.h"
#include "publish/encode.h"
#include "publish/log_text.h"
#include "ranking/multiband.h"
#include "ranking/sections.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

// The buffered QSO rows are written out once they hold 65536 bytes, so the memory they take does
// not grow with the size of the band.
constexpr size_t kFlushAt = 1 << 16;

// These words are keys in the JSON and values in the CSV. WriteBands picks standings by comparing
// with the same words, so a change here must be made there too.
const char* SectionKey(Section s) {
  switch (s) {
    case Section::SingleOp:
      return "sosb";
    case Section::MultiOp:
      return "mosb";
    case Section::CheckLog:
      return "check_logs";
    case Section::None:
      break;
  }
  return "";
}

// Having no default, the switch lets a compiler warning point out a new fate that was given no
// key.
const char* FateKey(FileFate fate) {
  switch (fate) {
    case FileFate::Read:
      return "read";
    case FileFate::NotAFile:
      return "not_a_file";
    case FileFate::LinkToNothing:
      return "link_to_nothing";
    case FileFate::LinkLoop:
      return "link_loop";
    case FileFate::CaseTwin:
      return "case_twin";
    case FileFate::NoCallsign:
      return "no_callsign";
    case FileFate::Gone:
      return "gone";
    case FileFate::TooLarge:
      return "too_large";
    case FileFate::SetAside:
      return "set_aside";
  }
  return "";
}

// An unchanged size gives an empty text in both files, not null.
const char* SizeChangeKey(SizeChange change) {
  switch (change) {
    case SizeChange::Grew:
      return "grew";
    case SizeChange::Shrank:
      return "shrank";
    case SizeChange::None:
      break;
  }
  return "";
}

// The one word for what became of a QSO record; a counted record may have remarks as well.
const char* OutcomeKey(uint8_t flags) {
  // The first flag that matches wins, so the order of the tests is part of the result: a record
  // flagged both counted and double is "counted".
  if (!(flags & QsoOutcome::kJudged)) return "not_judged";
  if (flags & QsoOutcome::kCounted) return "counted";
  if (flags & QsoOutcome::kDouble) return "double";
  if (flags & QsoOutcome::kPartial) return "partial";
  if (flags & QsoOutcome::kNotFound) return "not_found";
  if (flags & QsoOutcome::kNoLog) return "no_log";
  return "not_judged";
}

// The QSO record's fields in the data files, by field number; the own callsign is "station".
constexpr std::array<std::pair<int, std::string_view>, 15> kQsoColumns{{
    {kOwnCall, "station"},
    {kCategory, "category"},
    {kOwnLocator, "own_locator"},
    {kDate, "date"},
    {kTime, "time"},
    {kWorkedCall, "worked_call"},
    {kMode, "mode"},
    {kSentRst, "sent_rst"},
    {kSentNumber, "sent_number"},
    {kRcvdRst, "received_rst"},
    {kRcvdNumber, "received_number"},
    {kExchange, "received_exchange"},
    {kRcvdLocator, "received_locator"},
    {kClaimedPoints, "claimed_points"},
    {kNewMark, "new_exchange"},
}};

// Where the fields that name a QSO between runs stand among the columns.
constexpr size_t kStationColumn = 0, kDateColumn = 3, kTimeColumn = 4, kWorkedColumn = 5;
// WriteQsos hands these four columns to the digest by their index. Moving a column in the table
// without its index stops the build here.
static_assert(kQsoColumns[kStationColumn].first == kOwnCall &&
              kQsoColumns[kDateColumn].first == kDate && kQsoColumns[kTimeColumn].first == kTime &&
              kQsoColumns[kWorkedColumn].first == kWorkedCall);

// How long the QSO echo that starts each of the record's error entries is: fields 3 to 10 each
// with ";", a second ";" for the exchange left out, then fields 12 and 13 each with ";".
size_t EchoLength(const QsoRecord& r) {
  // WriteQsos cuts this many bytes off an error entry to leave the remark. With 30 bytes in fields
  // 3 to 10, a locator of 6 and points of 2, the length is 30 + 8 + 1 + 7 + 3 = 49.
  size_t n = 0;
  for (int f = kDate; f <= kRcvdNumber; ++f) n += r[f].size() + 1;
  return n + 1 + r[kRcvdLocator].size() + 1 + r[kClaimedPoints].size() + 1;
}

// A field's value as the data files give it: the category by its name, log text in UTF-8 as its
// log's character set reads.
std::string FieldText(const QsoRecord& r, int field, const LogCharsets& charsets) {
  if (field == kCategory) return MultibandCategoryName(r[kCategory]);
  // The set is looked up by the record's own callsign whatever the field, since the worked
  // station's callsign and locator were written in this station's log as well.
  return charsets.Text(r[field], r[kOwnCall]);
}

void AppendArray(std::string& out, const std::string& indent,
                 const std::vector<std::string>& items);
// Defined further down with the other JSON helpers; declared here because ListWriter needs it
// first.
void AppendKey(std::string& out, const std::string& indent, std::string_view key);

// A list of a JSON object appended to a text: ",\n", the key, then "[]" or the items each on a line
// of its own at the indentation, and "]" on a line of its own. Before each item the text goes to
// `spill` once it holds enough to be worth a write.
class ListWriter {
 public:
  // Keeps references only, so the text, the indentation and the spill function must outlive the
  // writer. It begins with a comma, so another key must already stand in the object.
  ListWriter(std::string& out, const std::string& indent, std::string_view key,
             const std::function<void(std::string_view)>& spill)
      : out_(out), indent_(indent), spill_(spill) {
    out_ += ",\n";
    AppendKey(out_, indent_, key);
    out_ += '[';
  }
  // Where the next item goes.
  std::string& Item() {
    // The spill comes before a new item begins, so a piece handed on does not end in the middle of
    // an item. The caller gets the same string either way, emptied or not, and appends to it.
    if (out_.size() >= kSpillAt) {
      spill_(out_);
      out_.clear();
    }
    // The comma goes in front of each item but the first, so the last one has none after it, as
    // JSON requires.
    out_ += any_ ? ",\n" : "\n";
    any_ = true;
    out_ += indent_;
    out_ += "  ";
    return out_;
  }
  void End() {
    if (any_) {
      out_ += '\n';
      out_ += indent_;
    }
    out_ += ']';
  }

 private:
  static constexpr size_t kSpillAt = 1 << 16;
  std::string& out_;
  const std::string& indent_;
  const std::function<void(std::string_view)>& spill_;
  bool any_ = false;
};

// The band's analysis as one JSON object, its lists one item a line (log text in UTF-8).
// The band's analysis goes to `put` a piece at a time: megabytes for a big band, kept till the end
// of the run, so they are kept on disk rather than in memory.
void AnalysisJson(const BandAnalysis& a, const std::function<void(std::string_view)>& put) {
  // Eight blanks, because WriteBands puts this object under a key indented by six; the closing
  // brace at the end goes back to six.
  const std::string indent = "        ";
  std::string json = "{\n" + indent + "\"qsos_not_counted\": " + std::to_string(a.notCounted) +
                     ",\n" + indent + "\"explained\": " + std::to_string(a.explained);
  std::optional<ListWriter> list;
  // One writer at a time lives in `list`, and each emplace replaces the one before. End must be
  // called before that, since the destructor does not close the bracket.
  list.emplace(json, indent, "reasons", put);
  for (const ReasonCount& r : a.reasons) {
    JsonLine(list->Item())
        .Text("reason", r.reason)
        .Number("qsos", r.qsos)
        .Number("explained", r.explained)
        .End();
  }
  list->End();
  list.emplace(json, indent, "busted_calls", put);
  for (const BustedCall& b : a.busted) {
    // The inner list is made whole first and then set into the item as raw JSON, which keeps the
    // item on one line.
    std::string candidates = "[";
    for (size_t k = 0; k < b.candidates.size(); ++k) {
      const BustCandidate& c = b.candidates[k];
      if (k) candidates += ", ";
      JsonLine(candidates)
          .Text("callsign", Cp1253ToUtf8(c.call))
          .Text("date", Cp1253ToUtf8(c.date))
          .Text("time", Cp1253ToUtf8(c.time))
          .Number("minutes_apart", c.minutes)
          .Number("minutes_apart_corrected", c.corrected)
          .Text("sent_number", Cp1253ToUtf8(c.sentNr))
          .Text("received_number", Cp1253ToUtf8(c.rcvdNr))
          .Text("own_locator", Cp1253ToUtf8(c.ownLocator))
          .Text("received_locator", Cp1253ToUtf8(c.rcvdLocator))
          .Bool("received_number_agrees", c.rcvdNrAgrees)
          .Bool("sent_number_agrees", c.sentNrAgrees)
          .Bool("received_locator_agrees", c.locatorAgrees)
          .Bool("own_locator_agrees", c.ownLocatorAgrees)
          .End();
    }
    candidates += ']';
    // The first candidate is given as the probable call. It is read without a test, so a busted
    // call must come with at least one candidate.
    JsonLine(list->Item())
        .Text("station", Cp1253ToUtf8(b.logger))
        .Text("date", Cp1253ToUtf8(b.date))
        .Text("time", Cp1253ToUtf8(b.time))
        .Text("logged_call", Cp1253ToUtf8(b.loggedCall))
        .Text("probable_call", Cp1253ToUtf8(b.candidates.front().call))
        .Text("confidence", ConfidenceText(b.confidence))
        .Text("logged_call_has", b.noLog ? "no_log" : "no_such_qso")
        .Text("sent_number", Cp1253ToUtf8(b.sentNr))
        .Text("received_number", Cp1253ToUtf8(b.rcvdNr))
        .Text("own_locator", Cp1253ToUtf8(b.ownLocator))
        .Text("received_locator", Cp1253ToUtf8(b.rcvdLocator))
        .Raw("candidates", candidates)
        .End();
  }
  list->End();
  list.emplace(json, indent, "uniques", put);
  for (const UniqueCall& u : a.uniques) {
    JsonLine line(list->Item());
    line.Text("callsign", Cp1253ToUtf8(u.call))
        .Text("logged_by", Cp1253ToUtf8(u.logger))
        .Number("qsos", u.qsos)
        .Text("first_date", Cp1253ToUtf8(u.date))
        .Text("first_time", Cp1253ToUtf8(u.time));
    // u.busted is an index into a.busted, negative when there is no such entry. The probable call
    // is that entry's first candidate.
    if (u.busted >= 0)
      line.Text("probable_call",
                Cp1253ToUtf8(a.busted[static_cast<size_t>(u.busted)].candidates.front().call));
    else
      line.Null("probable_call");
    line.End();
  }
  list->End();
  list.emplace(json, indent, "clocks", put);
  for (const ClockOffset& c : a.clocks) {
    JsonLine(list->Item())
        .Text("callsign", Cp1253ToUtf8(c.call))
        .Number("pairs", c.pairs)
        .Number("median_minutes", c.median)
        .Bool("off", c.flagged)
        .Number("date_time_errors", c.failures)
        .Number("would_pass_corrected", c.explained)
        .End();
  }
  list->End();
  list.emplace(json, indent, "station_findings", put);
  for (const StationFinding& f : a.stationFindings) {
    // The list names just the station, date and time of each QSO; its other details stand in the
    // "busted_calls" list above.
    std::string explained = "[";
    for (size_t k = 0; k < f.bustedCalls.size(); ++k) {
      const BustedCall& b = f.bustedCalls[k];
      if (k) explained += ", ";
      JsonLine(explained)
          .Text("station", Cp1253ToUtf8(b.logger))
          .Text("date", Cp1253ToUtf8(b.date))
          .Text("time", Cp1253ToUtf8(b.time))
          .End();
    }
    explained += ']';
    JsonLine(list->Item())
        .Text("callsign", Cp1253ToUtf8(f.callsign))
        .Text("file", NameToUtf8(f.file))
        .Text("kind", FindingKindText(f.kind))
        .Text("suggested", Cp1253ToUtf8(f.suggested))
        .Number("agreeing", f.agreeing)
        .Number("partners", f.partners)
        .Number("qsos_explained", f.qsos)
        .Number("partner_qsos_explained", f.partnerQsos)
        .Raw("busted_calls", explained)
        .End();
  }
  list->End();
  json += "\n      }";
  // Hands over what is left. The writers spill only from 65536 bytes up, so a small analysis goes
  // out in this one call.
  put(json);
}

// The committee's name for the contest and the results' status, only when it gave them.
std::string ContestHead(const ContestInfo& c) {
  // Each piece begins with a comma, so the result can only follow a key already written, as
  // "contest_date" is in Begin. Title and status are tested apart: results with a status alone
  // have no title keys.
  std::string out;
  if (!c.title.empty()) {
    out += ",\n  \"title\": ";
    AppendJsonString(out, c.title);
    out += ",\n  \"subtitle\": ";
    AppendJsonString(out, c.subtitle);
  }
  if (c.status != ResultStatus::None) {
    out += ",\n  \"status\": ";
    out += c.status == ResultStatus::Final ? "\"final\"" : "\"preliminary\"";
    out += ",\n  \"appeals_until\": ";
    // Once there is a status the key is written in any case, with null when no date was set.
    if (c.appealsUntil) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.appealsUntil->year,
                    c.appealsUntil->month, c.appealsUntil->day);
      AppendJsonString(out, date);
    } else {
      out += "null";
    }
  }
  return out;
}

// Below the limit nothing is written, so the last rows of a band stay in the buffer; WriteQsos
// writes them after its loop.
void FlushIfFull(AtomicFileWriter* file, std::string& buf) {
  if (buf.size() < kFlushAt) return;
  if (file) file->Write(buf);
  buf.clear();
}

}  // namespace

// Leaves the JSON open inside "bands" of the QSO table. The next text written to it must be a band
// from WriteQsos or the closing braces from Finish.
void ResultsExport::Begin(const ProgramState& st) {
  if (formats_.json) {
    json_ = std::make_unique<AtomicFileWriter>(st.StagedPath(kResultsJsonFile));
    std::string head =
        "{\n  \"schema_version\": " + std::to_string(kResultsSchemaVersion) + ",\n  \"run_id\": ";
    AppendJsonString(head, st.record.runId);
    head += ",\n  \"contest_date\": ";
    AppendJsonString(head, IsoDate(st.settings.contestDate));
    head += ContestHead(st.settings.contest);
    head += ",\n  \"minim_yo\": ";
    // Written as 0 when the setting is off, so a reader finds the key either way.
    head += std::to_string(st.settings.minimYo ? st.settings.minimYoCount : 0);
    // The QSO records as a table: the columns named once, each record a row of values (a third of
    // the bytes of an object per record) under its band, one row a line, unindented, for a reader
    // that streams.
    head += ",\n  \"qsos\": {\n    \"columns\": [";
    for (const auto& [field, name] : kQsoColumns) {
      AppendJsonString(head, name);
      head += ", ";
    }
    // These five columns follow the 15 of kQsoColumns, which makes 20 values a row. A row carries
    // no keys, so WriteQsos must give its values in exactly this order.
    head +=
        "\"outcome\", \"counted\", \"distance_km\", \"points\", \"remarks\"],\n    \"bands\": {";
    json_->Write(head);
  }
  // The CSV rows stand under no band, so the band comes as a column of its own in front: 21
  // columns against the 20 of the JSON.
  if (formats_.csv) {
    qsosCsv_ = std::make_unique<AtomicFileWriter>(st.StagedPath(kQsosCsvFile));
    std::string head;
    CsvLine line(head);
    line.Text("band");
    for (const auto& [field, name] : kQsoColumns) line.Text(name);
    line.Text("outcome").Text("counted").Text("distance_km").Text("points").Text("remarks").End();
    qsosCsv_->Write(head);
  }
}

// Takes the character sets from the last load in the record, so the band must be loaded before.
// AddStandings reads the same charsets_ and has to come after.
void ResultsExport::AddQsos(const ProgramState& st, const JudgedBand& lists) {
  if (!st.record.intake.empty())
    charsets_ = LogCharsets(st.record.intake.back(), st.settings.logCharset);
  WriteQsos(st, lists);
}

void ResultsExport::AddStandings(const ProgramState& st, const JudgedBand& lists,
                                 const BandAccount& account) {
  BandRanking band{st.settings.bandLabel, st.settings.bandMultiplier, {}, account.summary};
  if (json_ && lists.analysis) {
    // One scratch file serves all the bands; it is made when the first analysis comes. Each band
    // keeps just the place and the length of its piece, which WriteBands reads back.
    if (!spool_.IsOpen())
      if (const Status made = spool_.CreateScratch("corvane-analysis"); !made)
        throw std::runtime_error(made.Why());
    band.analysisAt = spooled_;
    AnalysisJson(*lists.analysis, [&](std::string_view piece) {
      if (const Status wrote = spool_.Write(piece); !wrote) throw std::runtime_error(wrote.Why());
      spooled_ += piece.size();
    });
    // The length is how far spooled_ has moved. Analyses of 300 and then 200 bytes are noted as
    // place 0, length 300 and place 300, length 200.
    band.analysisBytes = spooled_ - band.analysisAt;
    band.analysed = true;
  }
  // Places are counted for each section in the order of lists.ranked, so that list must come
  // sorted. Lines of sosb, mosb, sosb get the places 1, 1 and 2, and equal points do not share a
  // place.
  std::map<Section, int> places;
  std::set<std::string> accounted;
  for (const RankedStation& r : lists.ranked) {
    const Section s = SectionOf(r.line);
    // Skipped before the account is given out, so that it goes to the callsign's first line that
    // has a section.
    if (s == Section::None) continue;
    // A callsign that stands twice (two logs) has one account: on its first line.
    const StationAccount* a = accounted.insert(r.call).second ? account.Of(r.call) : nullptr;
    band.standings.push_back({SectionKey(s), ++places[s], charsets_.Text(r.call, r.call), r.points,
                              r.qsoLines, r.confirmed, r.romanian, a ? *a : StationAccount{}});
    // The figures are kept a second time for WriteChanges, and only when there is something to
    // compare with.
    if (base_) {
      const Standing& added = band.standings.back();
      digest_.standings[band.label].emplace(
          added.call, StandingFigures{added.section, added.place, added.points, added.confirmed});
    }
  }
  bands_.push_back(std::move(band));
}

// Writes a band's rows to both files in one pass. Publisher runs it on a task beside the
// accounting, so it may read the state and the band but must change nothing outside this object.
void ResultsExport::WriteQsos(const ProgramState& st, const JudgedBand& lists) {
  const RecordList& qsos = lists.qsos;
  const std::string& band = st.settings.bandLabel;
  std::string jsonBuf, csvBuf;
  if (json_) {
    // Closes the array of the band before, if there was one. The last band's array is closed by
    // Finish, which tests the same anyBand_.
    jsonBuf += anyBand_ ? "\n      ],\n      " : "\n      ";
    AppendJsonString(jsonBuf, band);
    jsonBuf += ": [";
    anyBand_ = true;
  }
  std::vector<std::string> remarks;
  std::array<std::string, kQsoColumns.size()> texts;  // a record's fields in UTF-8, for both files
  for (int i = 0; i < qsos.Count(); ++i) {
    const QsoRecord r(qsos.View(i));
    // There may be fewer outcomes than records. A record without one gets an empty outcome, not a
    // read past the end.
    const QsoOutcome o = static_cast<size_t>(i) < lists.outcomes.size()
                             ? lists.outcomes[static_cast<size_t>(i)]
                             : QsoOutcome{};
    const bool counted = o.flags & QsoOutcome::kCounted;
    // Points are the distance times the band's multiplier, worked out in long long: 150 km at a
    // multiplier of 3 gives 450. A QSO not counted gives 0.
    const long long points =
        counted ? static_cast<long long>(o.distance) * st.settings.bandMultiplier : 0;
    remarks.clear();
    const size_t echo = EchoLength(r);
    // A record's error entries stand next to each other in lists.errors: a count of 2 from entry 7
    // means entries 7 and 8.
    for (uint32_t k = 0; k < o.errorCount; ++k) {
      const std::string_view entry = lists.errors.View(static_cast<int>(o.firstError + k));
      // The cut is limited to the entry's own length, because substr throws when its start lies
      // past the end. An entry shorter than the echo gives an empty remark.
      remarks.push_back(
          charsets_.Text(TrimView(entry.substr(std::min(echo, entry.size()))), r[kOwnCall]));
    }

    // The JSON and the digest need the fields' texts, so they are made once and the CSV uses them
    // too. With the CSV alone each field is made as it is written.
    const bool haveTexts = json_ || base_;
    if (haveTexts)
      for (size_t f = 0; f < kQsoColumns.size(); ++f)
        texts[f] = FieldText(r, kQsoColumns[f].first, charsets_);
    if (base_)
      digest_.AddQso(band, texts[kStationColumn], texts[kDateColumn], texts[kTimeColumn],
                     texts[kWorkedColumn], OutcomeKey(o.flags));
    if (json_) {
      jsonBuf += i == 0 ? "\n" : ",\n";
      JsonRow row(jsonBuf);
      for (size_t f = 0; f < kQsoColumns.size(); ++f) row.Text(texts[f]);
      row.Text(OutcomeKey(o.flags)).Bool(counted);
      // A QSO not counted has no distance, so null stands here, but its points are a plain 0 and
      // can be added up with the rest.
      if (counted)
        row.Number(o.distance);
      else
        row.Null();
      row.Number(points);
      std::string list = "[";
      for (size_t k = 0; k < remarks.size(); ++k) {
        if (k) list += ",";
        AppendJsonString(list, remarks[k]);
      }
      list += ']';
      row.Raw(list).End();
      FlushIfFull(json_.get(), jsonBuf);
    }
    if (qsosCsv_) {
      CsvLine line(csvBuf);
      line.Text(band);
      for (size_t f = 0; f < kQsoColumns.size(); ++f)
        line.Text(haveTexts ? texts[f] : FieldText(r, kQsoColumns[f].first, charsets_));
      line.Text(OutcomeKey(o.flags)).Text(counted ? "true" : "false");
      if (counted)
        line.Number(o.distance);
      else
        line.Text("");
      std::string joined;
      // A CSV row has one cell for all the remarks, so they are joined with "; ", while the JSON
      // keeps them as a list.
      for (size_t k = 0; k < remarks.size(); ++k) joined += (k ? "; " : "") + remarks[k];
      line.Number(points).Text(joined).End();
      FlushIfFull(qsosCsv_.get(), csvBuf);
    }
  }
  // Writes the rows still under the flush limit. For a band without records this is where its key
  // and opening bracket reach the file.
  if (json_) json_->Write(jsonBuf);
  if (qsosCsv_) qsosCsv_->Write(csvBuf);
}

// The order of these calls is the order of the sections in the JSON, and each section brings its
// own leading comma. If a step before them throws, neither Commit is reached. The scratch file
// goes last, because WriteBands still reads from it.
void ResultsExport::Finish(ProgramState& st) {
  st.record.doing = "writing the data files";
  // After at least one band, its array, "bands" and "qsos" are still open and all three are
  // closed. Without a band there is no array to close, just the two braces.
  if (json_) json_->Write(anyBand_ ? "\n      ]\n    }\n  }" : "}\n  }");
  WriteBands(st);
  WriteMultiband(st);
  WriteFiles(st);
  WriteWarnings(st);
  WriteChanges(st);
  if (json_) {
    json_->Write("\n}\n");
    json_->Commit();
    st.record.writtenFiles.push_back(json_->Path());
  }
  if (qsosCsv_) {
    qsosCsv_->Commit();
    st.record.writtenFiles.push_back(qsosCsv_->Path());
  }
  spool_.Discard();
}

namespace {

// A JSON array of values already written, one a line, at the given indentation.
void AppendArray(std::string& out, const std::string& indent,
                 const std::vector<std::string>& items) {
  // The text begins at the bracket, right behind a key, so only the lines after it are indented.
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    out += i ? ",\n" : "\n";
    out += indent + "  " + items[i];
  }
  out += "\n" + indent + "]";
}

void AppendKey(std::string& out, const std::string& indent, std::string_view key) {
  out += indent;
  AppendJsonString(out, key);
  out += ": ";
}

// The account of a standing's callsign, after its ranking columns: the same keys in both files.
constexpr const char* kAccountColumns[] = {
    "claimed_points",     "claimed_score",           "raw_points",  "qsos_no_log",
    "qsos_not_found",     "qsos_near_match",         "qsos_double", "qsos_checkable",
    "error_rate_percent", "raw_points_lost_percent", "cost_others", "zero_reason"};

// A share as a percentage with one decimal, or JSON null (CSV: empty) without a whole.
std::string PercentText(long long part, long long whole) {
  // Tested first, so that nothing is divided by zero. A part of 1 in a whole of 3 gives "33.3".
  if (whole <= 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

const char* ZeroReasonKey(ZeroReason z) {
  switch (z) {
    case ZeroReason::CheckLog:
      return "check_log";
    case ZeroReason::MinimumYo:
      return "minimum_yo";
    case ZeroReason::None:
      break;
  }
  return "";
}

// Writes one account to the JSON item and the CSV row. The CSV values carry no names, so their
// order must stay that of kAccountColumns, which heads the file.
void AppendAccount(JsonLine& json, CsvLine& csv, const StationAccount& a) {
  const std::string rate = PercentText(a.lostCheckable, a.checkable);
  // The share of the claimed points that was lost, not allowed below zero: 1000 claimed and 900
  // raw gives 10.0, while 900 claimed and 1000 raw gives 0.0. Without claimed points there is no
  // share.
  const std::string lost =
      a.claimedPoints > 0
          ? PercentText(std::max<int64_t>(0, a.claimedPoints - a.rawPoints), a.claimedPoints)
          : std::string();
  const std::string score = Cp1253ToUtf8(a.claimedScore);
  json.Number("claimed_points", a.claimedPoints);
  if (score.empty())
    json.Null("claimed_score");
  else
    json.Text("claimed_score", score);
  json.Number("raw_points", a.rawPoints)
      .Number("qsos_no_log", a.noLog)
      .Number("qsos_not_found", a.notFound)
      .Number("qsos_near_match", a.partial)
      .Number("qsos_double", a.doubles)
      .Number("qsos_checkable", a.checkable);
  // Set in raw because the text is already a number; through Text it would stand in quotes.
  if (rate.empty())
    json.Null("error_rate_percent");
  else
    json.Raw("error_rate_percent", rate);
  if (lost.empty())
    json.Null("raw_points_lost_percent");
  else
    json.Raw("raw_points_lost_percent", lost);
  json.Number("cost_others", a.costOthers);
  if (a.zero == ZeroReason::None)
    json.Null("zero_reason");
  else
    json.Text("zero_reason", ZeroReasonKey(a.zero));
  csv.Number(a.claimedPoints)
      .Text(score)
      .Number(a.rawPoints)
      .Number(a.noLog)
      .Number(a.notFound)
      .Number(a.partial)
      .Number(a.doubles)
      .Number(a.checkable)
      .Text(rate)
      .Text(lost)
      .Number(a.costOthers)
      .Text(ZeroReasonKey(a.zero));
}

std::string SummaryJson(const BandSummary& s) {
  std::string out;
  JsonLine json(out);
  json.Number("qsos", s.qsos)
      .Number("checkable", s.checkable)
      .Number("confirmed", s.confirmed)
      .Number("not_in_log", s.notInLog)
      .Number("near_match", s.busted)
      .Number("double", s.doubles)
      .Number("no_log", s.noLog)
      .Number("unique", s.unique);
  // These three are shares of the checkable QSOs, but the unique share below is one of all QSOs.
  // With 200 QSOs, 160 checkable, 120 confirmed and 10 unique, they are 75.0 and 5.0.
  for (const auto& [key, count] : {std::pair{"confirmed_percent", s.confirmed},
                                   {"not_in_log_percent", s.notInLog},
                                   {"near_match_percent", s.busted}}) {
    const std::string p = PercentText(count, s.checkable);
    if (p.empty())
      json.Null(key);
    else
      json.Raw(key, p);
  }
  const std::string unique = PercentText(s.unique, s.qsos);
  if (unique.empty())
    json.Null("unique_percent");
  else
    json.Raw("unique_percent", unique);
  json.End();
  return out;
}

// The path is noted after the write, so a write that throws leaves no entry in writtenFiles.
void WriteCsvFile(ProgramState& st, const char* name, const std::string& text) {
  const std::string path = st.StagedPath(name);
  WriteFileAtomically(path, text);
  st.record.writtenFiles.push_back(path);
}

}  // namespace

// Builds the JSON and the CSV together. Each band's standings are gone through once for each
// section, so the rows come grouped by section and keep the order of their places within it.
void ResultsExport::WriteBands(ProgramState& st) {
  std::string json = ",\n  \"bands\": {", csv;
  CsvLine head(csv);
  head.Text("band")
      .Text("section")
      .Text("place")
      .Text("callsign")
      .Text("points")
      .Text("qsos_total")
      .Text("qsos_confirmed")
      .Text("qsos_romanian");
  for (const char* column : kAccountColumns) head.Text(column);
  head.End();
  for (size_t b = 0; b < bands_.size(); ++b) {
    const BandRanking& band = bands_[b];
    json += b ? ",\n" : "\n";
    AppendKey(json, "    ", band.label);
    json += "{\n      \"multiplier\": " + std::to_string(band.multiplier);
    // The keys that SectionKey gives. A section without stations still gets its key, with an empty
    // list.
    for (const char* section : {"sosb", "mosb", "check_logs"}) {
      std::vector<std::string> items;
      for (const Standing& s : band.standings) {
        if (s.section != section) continue;
        std::string item;
        // Inside this loop `json` is the line of one item and hides the document's text of the
        // same name, which is added to again after the loop.
        JsonLine json(item);
        json.Number("place", s.place)
            .Text("callsign", s.call)
            .Number("points", s.points)
            .Number("qsos_total", s.qsos)
            .Number("qsos_confirmed", s.confirmed)
            .Number("qsos_romanian", s.romanian);
        CsvLine row(csv);
        row.Text(band.label)
            .Text(section)
            .Number(s.place)
            .Text(s.call)
            .Number(s.points)
            .Number(s.qsos)
            .Number(s.confirmed)
            .Number(s.romanian);
        // The account's values follow the ranking's in both lines, so the two End calls must wait
        // until after it.
        AppendAccount(json, row, s.account);
        json.End();
        row.End();
        items.push_back(std::move(item));
      }
      json += ",\n";
      AppendKey(json, "      ", section);
      AppendArray(json, "      ", items);
    }
    json += ",\n";
    AppendKey(json, "      ", "summary");
    json += SummaryJson(band.summary);
    if (band.analysed && json_) {
      json += ",\n";
      AppendKey(json, "      ", "analysis");
      // The analysis is copied from the scratch file straight to the output. The text so far must
      // be written and emptied first, or the analysis would stand ahead of its own key.
      json_->Write(json);
      json.clear();
      const Status read = spool_.ReadBack(band.analysisAt, band.analysisBytes,
                                          [&](std::string_view piece) { json_->Write(piece); });
      if (!read) throw std::runtime_error(read.Why());
    }
    json += "\n    }";
  }
  json += bands_.empty() ? "}" : "\n  }";
  if (json_) json_->Write(json);
  if (formats_.csv) WriteCsvFile(st, kBandsCsvFile, csv);
}

void ResultsExport::WriteMultiband(ProgramState& st) {
  const MultibandLists& lists = st.lists.Multiband;  // as the last ranking run built them
  std::string json = ",\n  \"multiband\": {", csv;
  CsvLine head(csv);
  head.Text("ranking").Text("section").Text("place").Text("callsign").Text("total");
  for (const BandInfo& b : BandTable()) head.Text(std::string("points_") + b.label);
  head.End();

  // Holds references into the multiband lists, which must not change while it is in use. Line i
  // and station i have to belong to the same entry: the loop takes the section from the one and
  // the figures from the other.
  struct Ranking {
    const char* key;
    const WorkList& lines;
    const std::vector<MultibandStanding>& stations;
  };
  const Ranking rankings[] = {{"world", lists.world, lists.worldStations},
                              {"national", lists.romanian, lists.romanianStations}};
  bool firstRanking = true;
  for (const Ranking& ranking : rankings) {
    json += firstRanking ? "\n" : ",\n";
    firstRanking = false;
    AppendKey(json, "    ", ranking.key);
    json += '{';
    for (const auto& [section, key] :
         {std::pair{Section::SingleOp, "somb"}, std::pair{Section::MultiOp, "momb"}}) {
      std::vector<std::string> items;
      int place = 0;
      for (int i = 0; i < ranking.lines.Count(); ++i) {
        if (SectionOf(ranking.lines[i]) != section) continue;
        const MultibandStanding& standing = ranking.stations[static_cast<size_t>(i)];
        const std::string call = Cp1253ToUtf8(standing.call);
        // The place is counted within the section and not taken from the line's position: lines of
        // somb, momb, somb get the places 1, 1 and 2.
        ++place;
        std::string points = "{";
        CsvLine row(csv);
        row.Text(ranking.key).Text(key).Number(place).Text(call).Number(standing.total);
        for (const BandInfo& b : BandTable()) {
          // Band numbers begin at 1 and the array at 0, so band 1 reads points[0]. The comma test
          // below relies on band 1 coming first in BandTable.
          const long long p = standing.points[static_cast<size_t>(b.number - 1)];
          if (b.number > 1) points += ", ";
          AppendJsonString(points, b.label);
          points += ": " + std::to_string(p);
          row.Number(p);
        }
        points += '}';
        row.End();
        std::string item;
        JsonLine(item)
            .Number("place", place)
            .Text("callsign", call)
            .Number("total", standing.total)
            .Raw("band_points", points)
            .End();
        items.push_back(std::move(item));
      }
      // Relies on SingleOp being the first of the two sections above; the second one needs the
      // comma.
      json += section == Section::SingleOp ? "\n" : ",\n";
      AppendKey(json, "      ", key);
      AppendArray(json, "      ", items);
    }
    json += "\n    }";
  }
  json += "\n  }";
  if (json_) json_->Write(json);
  if (formats_.csv) WriteCsvFile(st, kMultibandCsvFile, csv);
}

// Files that were not read get an entry too, so that a log with no results can be traced by its
// fate.
void ResultsExport::WriteFiles(ProgramState& st) {
  std::string json = ",\n  \"files\": ", csv;
  CsvLine(csv)
      .Text("band")
      .Text("folder")
      .Text("name")
      .Text("fate")
      .Text("callsign")
      .Text("qso_lines")
      .Text("lines_before_call")
      .Text("size_change")
      .Text("warnings")
      .Text("charset")
      .Text("club")
      .Text("operator_name")
      .Text("note")
      .End();
  std::vector<std::string> items;
  // Takes texts already in UTF-8 and writes one entry to both files. They differ in two things:
  // the warnings are a list in the JSON but one joined cell in the CSV, and the hash stands in the
  // JSON alone.
  auto add = [&](const std::string& band, const std::string& folder, const std::string& name,
                 const char* fate, const std::string& call, int qsoLines, int linesBefore,
                 const char* sizeChange, const std::vector<std::string>& warnings,
                 const char* charset, const std::string& club, const std::string& operatorName,
                 const std::string& note, const std::string& sha256) {
    std::string kinds, list = "[";
    for (size_t i = 0; i < warnings.size(); ++i) {
      kinds += (i ? "; " : "") + warnings[i];
      if (i) list += ", ";
      AppendJsonString(list, warnings[i]);
    }
    list += ']';
    std::string item;
    JsonLine line(item);
    line.Text("band", band)
        .Text("folder", folder)
        .Text("name", name)
        .Text("fate", fate)
        .Text("callsign", call)
        .Number("qso_lines", qsoLines)
        .Number("lines_before_call", linesBefore)
        .Text("size_change", sizeChange)
        .Raw("warnings", list)
        .Text("charset", charset)
        .Text("club", club)
        .Text("operator_name", operatorName)
        .Text("note", note);
    if (sha256.empty())
      line.Null("sha256");
    else
      line.Text("sha256", sha256);
    line.End();
    items.push_back(std::move(item));
    CsvLine(csv)
        .Text(band)
        .Text(folder)
        .Text(name)
        .Text(fate)
        .Text(call)
        .Number(qsoLines)
        .Number(linesBefore)
        .Text(sizeChange)
        .Text(kinds)
        .Text(charset)
        .Text(club)
        .Text(operatorName)
        .Text(note)
        .End();
  };
  for (const BandIntake& load : st.record.intake) {
    // The folder gets an entry of its own, with its name in the name column, an empty folder
    // column and a fate that FateKey does not give.
    if (!load.caseTwinFolder.empty())
      add(load.bandLabel, "", NameToUtf8(load.caseTwinFolder), "folder_case_twin", "", 0, 0, "", {},
          "", "", "", NameToUtf8(CaseTwinFolderText(load)), "");
    for (const FileRecord& f : load.files) {
      const bool read = f.fate == FileFate::Read;
      // Only a file that was read has its set worked out. The others pass Auto to the conversion
      // below, and their charset column stays empty.
      const LogCharset charset = read ? CharsetOfLog(f, st.settings.logCharset) : LogCharset::Auto;
      // For texts out of the log itself. File and folder names go through NameToUtf8 instead,
      // since the log's character set says nothing about them.
      const auto text = [&](const std::string& bytes) {
        return LogTextToUtf8(bytes, charset, f.callsign);
      };
      // Only logs that were read are put in the digest, so a file that was not read counts as
      // absent in the comparison.
      if (base_ && read)
        digest_.files.push_back({load.bandLabel, NameToUtf8(load.bandFolder) + NameToUtf8(f.name),
                                 text(f.callsign), f.sha256});
      add(load.bandLabel, NameToUtf8(load.bandFolder), NameToUtf8(f.name), FateKey(f.fate),
          text(f.callsign), f.qsoLines, f.linesBeforeCall, SizeChangeKey(f.sizeChange),
          WarningKindsOf(st.record.warnings, load.bandLabel, load.bandFolder + f.name),
          read ? LogCharsetName(charset) : "", text(f.club), text(f.operatorName),
          NameToUtf8(FateText(f)), f.sha256);
    }
  }
  AppendArray(json, "  ", items);
  if (json_) json_->Write(json);
  if (formats_.csv) WriteCsvFile(st, kFilesCsvFile, csv);
}

void ResultsExport::WriteWarnings(ProgramState& st) {
  // Warnings have no CSV file. WriteDecisions is called from here alone, so it can use json_
  // without a test.
  if (!json_) return;
  std::vector<std::string> items;
  for (const RunWarning& w : st.record.warnings) {
    std::string files = "[";
    for (size_t i = 0; i < w.files.size(); ++i) {
      if (i) files += ", ";
      AppendJsonString(files, NameToUtf8(w.files[i]));
    }
    files += ']';
    std::string item;
    JsonLine line(item);
    line.Text("kind", w.kind);
    if (w.band.empty())
      line.Null("band");
    else
      line.Text("band", w.band);
    line.Raw("files", files).Text("text", NameToUtf8(w.text)).End();
    items.push_back(std::move(item));
  }
  std::string json = ",\n  \"warnings\": ";
  AppendArray(json, "  ", items);
  json_->Write(json);
  WriteDecisions(st);
}

void ResultsExport::WriteDecisions(const ProgramState& st) {
  const Decisions& all = st.settings.decisions;
  if (!all.Any()) return;  // without decisions the file is as it always was
  std::vector<std::string> items;
  for (size_t i = 0; i < all.list.size(); ++i) {
    const Decision& d = all.list[i];
    std::string effects = "[";
    // decisionEffects and decisionsUsed are matched to the decisions by position and may be
    // shorter than the list. A decision past their end gets an empty effect list and counts as not
    // used.
    if (i < st.record.decisionEffects.size())
      for (const std::string& e : st.record.decisionEffects[i]) {
        // More than the opening bracket means that an effect already stands there, so a comma is
        // due.
        if (effects.size() > 1) effects += ", ";
        AppendJsonString(effects, NameToUtf8(e));
      }
    effects += ']';
    std::string item;
    JsonLine line(item);
    line.Text("id", d.id).Text("kind", DecisionKindName(d.kind)).Text("reason", d.reason);
    line.Bool("used", i < st.record.decisionsUsed.size() && st.record.decisionsUsed[i]);
    line.Raw("effect", effects).End();
    items.push_back(std::move(item));
  }
  std::string json = ",\n  \"decisions_sha256\": ";
  AppendJsonString(json, all.sha256);
  json += ",\n  \"decisions\": ";
  AppendArray(json, "  ", items);
  json_->Write(json);
}

}  // namespace corvane

namespace corvane {

namespace {

// `when` ends the key names, as in section_before or place_after. A station missing on that side
// still gets four nulls and four empty cells, which keeps the later CSV columns in their places.
void AppendFigures(JsonLine& json, CsvLine& csv, const char* when,
                   const std::optional<StandingFigures>& f) {
  const std::string w = when;
  if (f) {
    json.Text("section_" + w, f->section)
        .Number("place_" + w, f->place)
        .Number("points_" + w, f->points)
        .Number("confirmed_" + w, f->confirmed);
    csv.Text(f->section).Number(f->place).Number(f->points).Number(f->confirmed);
  } else {
    json.Null("section_" + w).Null("place_" + w).Null("points_" + w).Null("confirmed_" + w);
    csv.Text("").Text("").Text("").Text("");
  }
}

// A cause in one line of text, for the CSV file.
std::string CauseText(const ChangeCause& c) {
  // An empty outcome is written as "absent", so a QSO that is new and counted ends in ": absent ->
  // counted".
  if (c.kind == "qso_outcome")
    return c.kind + " " + c.qso.station + " " + c.qso.date + " " + c.qso.time + " " + c.qso.worked +
           ": " + (c.before.empty() ? "absent" : c.before) + " -> " +
           (c.after.empty() ? "absent" : c.after);
  return c.id.empty() ? c.kind : c.kind + " " + c.id;
}

std::string CauseJson(const ChangeCause& c) {
  std::string out;
  JsonLine json(out);
  json.Text("kind", c.kind);
  // The kind decides which keys follow: the QSO and its two outcomes, an id for kinds that begin
  // with "decision_", or a file and its hash for those that begin with "log_". Other kinds stand
  // alone. rfind from position 0 looks only at the start of the text.
  if (c.kind == "qso_outcome") {
    json.Text("station", c.qso.station)
        .Text("date", c.qso.date)
        .Text("time", c.qso.time)
        .Text("worked_call", c.qso.worked);
    for (const auto& [key, value] :
         {std::pair{"outcome_before", &c.before}, {"outcome_after", &c.after}})
      if (value->empty())
        json.Null(key);
      else
        json.Text(key, *value);
  } else if (c.kind.rfind("decision_", 0) == 0) {
    json.Text("id", c.id);
  } else if (c.kind.rfind("log_", 0) == 0) {
    json.Text("file", c.id);
    if (c.sha256.empty())
      json.Null("sha256");
    else
      json.Text("sha256", c.sha256);
  }
  json.End();
  return out;
}

}  // namespace

// Must come after WriteFiles, which adds the logs to the digest; the QSOs and standings are there
// from AddQsos and AddStandings.
void ResultsExport::WriteChanges(ProgramState& st) {
  if (!base_) return;
  digest_.runId = st.record.runId;
  // The run's decisions as results.json gives them, with the stations they name.
  const Decisions& decided = st.settings.decisions;
  for (size_t i = 0; i < decided.list.size(); ++i) {
    const Decision& d = decided.list[i];
    // A band number of 0 gives an empty text, not "0".
    ResultsDigest::Decision entry{d.id, {}, {}, d.band ? std::to_string(d.band) : "", {}};
    entry.content =
        "id=" + d.id + ";kind=" + DecisionKindName(d.kind) + ";reason=" + d.reason + ";";
    for (const std::string& call : d.stations) entry.stations.push_back(Cp1253ToUtf8(call));
    if (i < st.record.decisionEffects.size())
      for (const std::string& e : st.record.decisionEffects[i])
        entry.effects += NameToUtf8(e) + "\n";
    digest_.decisions.push_back(std::move(entry));
  }
  // Get waits for the reading thread and throws when the earlier results could not be read, which
  // ends Finish before the JSON is committed.
  changes_ = CompareResults(base_->Get(), digest_);
  // Nothing below needs the digest, so its memory is given back before the texts are built.
  digest_ = {};
  std::string csv;
  CsvLine head(csv);
  head.Text("band").Text("callsign");
  // Gives the four names with "before" and then the same four with "after", the order in which
  // AppendFigures fills them.
  for (const char* when : {"before", "after"})
    for (const char* what : {"section_", "place_", "points_", "confirmed_"})
      head.Text(std::string(what) + when);
  head.Text("moved").Text("causes").End();
  std::vector<std::string> items;
  for (const StationChange& ch : changes_->changes) {
    std::string item;
    JsonLine json(item);
    CsvLine row(csv);
    json.Text("band", ch.band).Text("callsign", ch.callsign);
    row.Text(ch.band).Text(ch.callsign);
    AppendFigures(json, row, "before", ch.before);
    AppendFigures(json, row, "after", ch.after);
    json.Number("moved", ch.Moved());
    row.Number(ch.Moved());
    // The same causes are put together twice: as JSON objects for the document and as one ";
    // "-joined text for the CSV cell.
    std::string causes = "[", joined;
    for (size_t k = 0; k < ch.causes.size(); ++k) {
      causes += k ? ", " : "";
      causes += CauseJson(ch.causes[k]);
      joined += (k ? "; " : "") + CauseText(ch.causes[k]);
    }
    causes += ']';
    json.Raw("causes", causes).End();
    row.Text(joined).End();
    items.push_back(std::move(item));
  }
  // The last keys of the document, there only in a run that was compared; Finish closes the outer
  // brace right after.
  if (json_) {
    std::string json = ",\n  \"compared_with\": ";
    AppendJsonString(json, changes_->baseRunId);
    json += ",\n  \"changes\": ";
    AppendArray(json, "  ", items);
    json_->Write(json);
  }
  if (formats_.csv) WriteCsvFile(st, kChangesCsvFile, csv);
}

}  // namespace corvane
