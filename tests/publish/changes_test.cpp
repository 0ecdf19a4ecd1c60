// What changed between two publications: the comparison of two results.json documents, and a
// preliminary run, a late log and a final run of a generated contest compared as the data files
// give them.
#include "publish/changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "publish/published.h"
#include "publish/results_export.h"
#include "tests/publish/published_contest.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// A results.json as small as a comparison reads it: one band, standings, files, QSO rows and,
// when given, decisions.
std::string Results(const std::string& runId, const ojson& sosb, const ojson& files,
                    const ojson& rows, const ojson* decisions = nullptr) {
  // Everything sits under the one band 144, so a test passes only standings, files and rows. A
  // null decisions pointer leaves the key out altogether, while an empty array still writes it,
  // and the comparison has to accept both forms.
  ojson doc = {{"schema_version", 8},
               {"run_id", runId},
               {"contest_date", "2023-05-06"},
               {"qsos",
                {{"columns",
                  {"station", "category", "own_locator", "date", "time", "worked_call", "outcome"}},
                 {"bands", {{"144", rows}}}}},
               {"bands",
                {{"144",
                  {{"multiplier", 1},
                   {"sosb", sosb},
                   {"mosb", ojson::array()},
                   {"check_logs", ojson::array()}}}}},
               {"files", files}};
  if (decisions) doc["decisions"] = *decisions;
  return doc.dump(2);
}

ojson Standing(int place, const char* call, long long points, long long confirmed) {
  return {{"place", place}, {"callsign", call}, {"points", points}, {"qsos_confirmed", confirmed}};
}
// Folder and name together make the id a log's cause carries, as in log_changed:Logs144/a.edi. The
// hash is what tells new content under an old name, so a test changes only that argument to stand
// for a corrected log.
ojson File(const char* name, const char* call, const char* sha) {
  return {{"band", "144"},  {"folder", "Logs144/"}, {"name", name},
          {"fate", "read"}, {"callsign", call},     {"sha256", sha}};
}
// The cells follow the columns list in Results one for one; a column added there needs its cell
// here at the same place. Category, locator and date are fixed, so rows of one station differ only
// by time, worked call and outcome.
ojson Row(const char* station, const char* time, const char* worked, const char* outcome) {
  return {station, "SOSB", "KN00AA", "230506", time, worked, outcome};
}

// One CSV line's cells, quotes undone.
std::vector<std::string> SplitCsv(const std::string& line) {
  // One empty cell is there from the start, so an empty line gives one cell and a line with n
  // separating commas gives n + 1.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A doubled quote inside a quoted cell stands for one quote, and this test has to come before
    // the one that toggles the state. For "a""b,c" the cell opens, the pair adds a single quote,
    // the comma is kept as text and the last quote closes the cell: a"b,c.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else if (c != '\r') {
      cells.back() += c;
    }
  }
  return cells;
}

// A text that does not parse fails the test with the parser's reason, yet an empty digest is
// returned so that the caller can go on.
ResultsDigest Digest(const std::string& text) {
  std::string why;
  const auto d = ParseResultsDigest(text, &why);
  EXPECT_TRUE(d) << why;
  return d ? *d : ResultsDigest{};
}

// Flattens the causes to kind:id in the order they are given, so that one comparison checks kinds,
// ids and order. A changed QSO has no id, which is why it shows as qso_outcome: with nothing after
// the colon.
std::vector<std::string> Kinds(const StationChange& c) {
  std::vector<std::string> kinds;
  for (const ChangeCause& cause : c.causes) kinds.push_back(cause.kind + ":" + cause.id);
  return kinds;
}

// Each change names its causes: a log by its content, a QSO by station, band, date, time and worked
// call (never by file and line), a decision by its id when it names the station or none.
TEST(CompareResults, NamesTheCausesOfEachChange) {
  const ojson files = {File("a.edi", "YO2A", "aa"), File("b.edi", "YO3B", "bb")};
  const ojson rows = {Row("YO2A", "1400", "YO3B", "not_found"),
                      Row("YO3B", "1400", "YO2A", "counted")};
  // The base of all the cases: YO3B leads with 200 points, YO2A has 100, and YO2A's only QSO is
  // not_found while YO3B's side of it is counted. It has no decisions key, so any decision in the
  // second document counts as added.
  const std::string before =
      Results("r1", {Standing(1, "YO3B", 200, 2), Standing(2, "YO2A", 100, 1)}, files, rows);

  struct Case {
    const char* name;
    ojson sosb, files, rows, decisions;
    // A changed row is a cause for both stations in it. With a.edi removed, YO2A's own row is gone
    // and YO3B's row goes from counted to no_log, so each of the two stations gets qso_outcome:
    // twice, and YO2A has the removed log besides.
    std::vector<std::vector<std::string>> kinds;  // per change, in the comparison's order
  };
  // In the case with decisions only YO2A's points move, from 100 to 50. D7 names it as its station
  // and D9 in its effect, so both are causes. D2 speaks of YO3B, whose figures stay, and D8 of
  // YO2A/P, which is a different callsign and must not match on its first letters.
  const std::vector<Case> cases = {
      {"nothing changed",
       {Standing(1, "YO3B", 200, 2), Standing(2, "YO2A", 100, 1)},
       files,
       rows,
       ojson::array(),
       {}},
      {"a corrected log: new content under the same name, its QSO now counted",
       {Standing(1, "YO2A", 300, 2), Standing(2, "YO3B", 200, 2)},
       {File("a.edi", "YO2A", "a2"), File("b.edi", "YO3B", "bb")},
       // The corrected log's lines moved: the QSO is still matched by its names and time.
       {Row("YO3B", "1400", "YO2A", "counted"), Row("YO2A", "1400", "YO3B", "counted")},
       ojson::array(),
       // Its partner moved down by the same QSO, logged on the other side.
       {{"log_changed:Logs144/a.edi", "qso_outcome:"}, {"qso_outcome:"}}},
      // results.json names a decision's stations only in its effect: a whole callsign there.
      {"decisions that name the station, or whose effect does",
       {Standing(1, "YO3B", 200, 2), Standing(2, "YO2A", 50, 1)},
       files,
       rows,
       ojson::parse(R"([{"id":"D7","kind":"penalty","station":"YO2A","band":144,"points":50},
                       {"id":"D2","kind":"section_words","effect":["YO3B: read as SOSB"]},
                       {"id":"D8","kind":"disqualify","effect":["YO2A/P out of the ranking"]},
                       {"id":"D9","kind":"penalty","effect":["YO2A: 50 points off"]}])"),
       {{"decision_added:D7", "decision_added:D9"}}},
      {"a log removed: its station leaves the ranking, its partner loses the QSO",
       ojson::array({Standing(1, "YO3B", 0, 0)}),
       ojson::array({File("b.edi", "YO3B", "bb")}),
       ojson::array({Row("YO3B", "1400", "YO2A", "no_log")}),
       ojson::array(),
       {{"log_removed:Logs144/a.edi", "qso_outcome:", "qso_outcome:"},
        {"qso_outcome:", "qso_outcome:"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Comparison cmp = CompareResults(
        Digest(before), Digest(Results("r2", c.sosb, c.files, c.rows, &c.decisions)));
    EXPECT_EQ(cmp.baseRunId, "r1");
    // The count is asserted before the loop, since the loop indexes the changes by the expected
    // list. For the first case both are empty: equal figures give no change at all, although the
    // run ids differ.
    ASSERT_EQ(cmp.changes.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(Kinds(cmp.changes[i]), c.kinds[i]) << i;
  }
}

TEST(CompareResults, DecisionChangedOrRemovedAndOutcomesBeforeAndAfter) {
  // The two versions share the id D1 and differ in the action alone, so the comparison has to
  // report a changed decision and not one removed and one added.
  const ojson d1 = ojson::parse(R"([{"id":"D1","kind":"qso","station":"YO2A","action":"accept"}])");
  const ojson d1b =
      ojson::parse(R"([{"id":"D1","kind":"qso","station":"YO2A","action":"refuse"}])");
  const ojson files = ojson::array({File("a.edi", "YO2A", "aa")});
  // One confirmed QSO is worth 100 points here: 100 points give a count of 1, and 0 points a count
  // of 0.
  const auto run = [&](const char* id, long long points, const char* outcome, const ojson& d) {
    return Digest(Results(id, ojson::array({Standing(1, "YO2A", points, points / 100)}), files,
                          ojson::array({Row("YO2A", "1400", "YO3B", outcome)}), &d));
  };
  const Comparison changed =
      CompareResults(run("r1", 100, "counted", d1), run("r2", 0, "not_found", d1b));
  ASSERT_EQ(changed.changes.size(), 1u);
  const StationChange& c = changed.changes[0];
  EXPECT_EQ(Kinds(c), (std::vector<std::string>{"decision_changed:D1", "qso_outcome:"}));
  EXPECT_EQ(c.causes[1].before, "counted");
  EXPECT_EQ(c.causes[1].after, "not_found");
  EXPECT_EQ(c.causes[1].qso.worked, "YO3B");
  EXPECT_EQ(c.before->points, 100);
  EXPECT_EQ(c.after->points, 0);

  // The QSO is counted in both runs, so the fall from 100 to 0 points is left with the missing
  // decision as its single cause.
  const Comparison removed =
      CompareResults(run("r1", 100, "counted", d1), run("r2", 0, "counted", ojson::array()));
  ASSERT_EQ(removed.changes.size(), 1u);
  EXPECT_EQ(Kinds(removed.changes[0]), (std::vector<std::string>{"decision_removed:D1"}));
}

TEST(CompareResults, RefusesWhatIsNoResultsFile) {
  std::string why;
  // Two ways to fail: text cut off in the middle, which is not JSON, and sound JSON without a
  // run_id, where the reason has to name the missing key.
  EXPECT_FALSE(ParseResultsDigest("{\"qsos\": [", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(ParseResultsDigest("{\"bands\": {}}", &why));
  EXPECT_NE(why.find("run_id"), std::string::npos);
}

// Results kept for good are found by contest (first day and title), the newest first; a run id
// never makes a path.
TEST(PublishedResults, NewestOfTheSameContest) {
  testing::TempFolder out;
  fs::create_directories(out.File(kPublishedFolder));
  const auto keep = [&](const char* name, const char* run, const char* date, const char* title) {
    testing::WriteBytes(out.File(std::string(kPublishedFolder) + "/" + name),
                        ojson({{"schema_version", 8},
                               {"run_id", run},
                               {"contest_date", date},
                               {"title", title},
                               {"qsos", {}}})
                            .dump());
  };
  keep("a.json", "20230510T100000Z-1", "2023-05-06", "");
  keep("b.json", "20230520T100000Z-2", "2023-05-06", "");
  keep("c.json", "20230530T100000Z-3", "2023-05-06", "CUPA NAPOCA");
  keep("d.json", "20230601T100000Z-4", "2022-05-07", "");
  // a.json and b.json belong to the same contest and b has the later run id. c.json is later still
  // but has a title, and d.json is the latest of all but is for another first day, so neither may
  // be chosen here.
  EXPECT_EQ(NewestPublished(out.Path(), "2023-05-06", ""), out.File("results.published/b.json"));
  EXPECT_EQ(NewestPublished(out.Path(), "2023-05-06", "CUPA NAPOCA"),
            out.File("results.published/c.json"));
  EXPECT_EQ(NewestPublished(out.Path(), "2021-05-01", ""), std::nullopt);
  // Each slash and the leading dot turn into an underscore, while the other dots stay. The result
  // has no separator, so it can only name a file inside the folder, and it does not start with a
  // dot.
  EXPECT_EQ(PublishedName("../../etc/passwd"), "_._.._etc_passwd.json");
  EXPECT_EQ(PublishedName("20230510T100000Z-1a2b"), "20230510T100000Z-1a2b.json");
}

// The (band, callsign) pairs whose place, points or confirmed QSOs differ between two results.json
// files, read independently of the comparison.
std::set<std::pair<std::string, std::string>> Differing(const ojson& a, const ojson& b) {
  // Folds a station's section and figures into one text, such as sosb/1/200/2 for first place, 200
  // points and 2 confirmed QSOs. A move between sections therefore counts as a difference even
  // when the numbers stay the same.
  const auto figures = [](const ojson& doc) {
    std::map<std::pair<std::string, std::string>, std::string> out;
    for (const auto& [band, v] : doc["bands"].items())
      for (const char* section : {"sosb", "mosb", "check_logs"})
        for (const ojson& s : v[section])
          out.emplace(std::pair{band, s["callsign"].get<std::string>()},
                      std::string(section) + "/" + s["place"].dump() + "/" + s["points"].dump() +
                          "/" + s["qsos_confirmed"].dump());
    return out;
  };
  const auto fa = figures(a), fb = figures(b);
  std::set<std::pair<std::string, std::string>> out;
  // Pairs that are gone or whose figures changed come from this pass; the second pass adds those
  // found only in the newer document.
  for (const auto& [k, v] : fa)
    if (!fb.count(k) || fb.at(k) != v) out.insert(k);
  for (const auto& [k, v] : fb)
    if (!fa.count(k)) out.insert(k);
  return out;
}

// Preliminary results, then a late log and the final results, then a run with nothing new.
TEST(PublishedResults, PreliminaryThenFinalAfterALateLog) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432"}, 40, 20);
  // One station's 144 MHz log arrives late.
  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(base.File("Logs144"))) logs.push_back(e.path());
  // A directory is listed in no fixed order. Sorting first makes the middle log the same one on
  // every run.
  std::sort(logs.begin(), logs.end());
  const fs::path late = logs[logs.size() / 2];
  const std::string aside = base.File("late.edi");
  // The log is moved out of Logs144 into the folder above it, not deleted, so that the second run
  // can have it back unchanged.
  fs::rename(late, aside);

  testing::TempFolder kept;
  // Publishes the contest as it stands on disk and returns the path of the kept results.json with
  // the lines of the changes CSV. The result file is copied out because the contest object lives
  // only as long as this call, while later runs still compare with its results. Without a base no
  // changes CSV is read and the lines stay empty.
  const auto run = [&](const char* runId, ResultStatus status, BaselineResults* base_) {
    testing::PublishedContest c(base.Path(), {2023, 5, 6});
    c.st.settings.hashLogs = true;
    c.st.record.runId = runId;
    c.st.settings.contest.status = status;
    c.st.settings.contest.appealsUntil = CalendarDate{2023, 5, 31};
    PublishOptions o{.exportFormats = {.csv = true, .json = true}};
    o.compareWith = base_;
    c.Run(o, {0, 1});
    const std::string path = kept.File(std::string(runId) + ".json");
    fs::copy_file(c.Out(kResultsJsonFile), path);
    std::vector<std::string> csv;
    if (base_) csv = testing::SplitLines(testing::ReadBytes(c.Out(kChangesCsvFile)));
    return std::pair{path, csv};
  };
  const auto [prelim, none] = run("20230510T100000Z-1", ResultStatus::Preliminary, nullptr);
  EXPECT_TRUE(none.empty());
  const ojson first = ojson::parse(testing::ReadBytes(prelim));
  EXPECT_EQ(first["status"], "preliminary");
  EXPECT_EQ(first["appeals_until"], "2023-05-31");
  EXPECT_FALSE(first.contains("changes"));
  // Needs hashLogs, which the lambda turns on. A SHA-256 is 256 bits, written as 64 hexadecimal
  // digits.
  for (const ojson& f : first["files"])
    EXPECT_EQ(f["sha256"].get<std::string>().size(), 64u) << f["name"];

  // The log has to be back in its folder before the final run starts, as this is the only thing
  // that changes between the contest's first two runs besides run id and status.
  fs::rename(aside, late);
  BaselineResults before(prelim);
  const auto [final_, rows] = run("20230520T100000Z-2", ResultStatus::Final, &before);
  const ojson second = ojson::parse(testing::ReadBytes(final_));
  EXPECT_EQ(second["status"], "final");
  EXPECT_EQ(second["compared_with"], "20230510T100000Z-1");

  // The CSV file lists exactly the pairs whose figures differ, each with a cause.
  std::set<std::pair<std::string, std::string>> listed;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].rfind("band,callsign,", 0), 0u) << rows[0];
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> cells = SplitCsv(rows[i]);
    // Twelve cells at least, because the last one read is at index 11, where the causes are. Cells
    // 0 and 1 are band and callsign, the same pair that Differing uses as its key.
    ASSERT_GE(cells.size(), 12u) << rows[i];
    listed.insert({cells[0], cells[1]});
    EXPECT_FALSE(cells[11].empty()) << rows[i];
  }
  const auto differing = Differing(first, second);
  EXPECT_FALSE(differing.empty());
  // Equality of the sets works both ways: a change left out of the CSV fails, and so does a
  // station listed without any difference. The check that the set is not empty keeps two empty
  // sets from passing.
  EXPECT_EQ(listed, differing);
  EXPECT_EQ(second["changes"].size(), differing.size());
  // The late log's station: added by its log.
  bool lateNamed = false;
  for (const ojson& ch : second["changes"])
    for (const ojson& cause : ch["causes"])
      if (cause["kind"] == "log_added") {
        lateNamed = true;
        EXPECT_EQ(cause["file"], "Logs144/" + late.filename().string());
        EXPECT_EQ(ch["band"], "144");
        EXPECT_TRUE(ch["place_before"].is_null());
      }
  // Without this flag the checks in the loop would pass unnoticed if no cause of the kind
  // log_added were there.
  EXPECT_TRUE(lateNamed);

  std::string why;
  const auto again = ReadResultsFile(final_, &why);
  ASSERT_TRUE(again) << why;
  // This time the base is made from a digest already read, where the run before gave a path. Both
  // ways have to serve as a base.
  BaselineResults read(*again);
  const auto [third, nothing] = run("20230521T100000Z-3", ResultStatus::Final, &read);
  EXPECT_EQ(nothing.size(), 1u);  // the header alone
  const ojson last = ojson::parse(testing::ReadBytes(third));
  // A comparison that finds nothing writes an empty array, whereas the first run, which compared
  // with nothing, has no changes key at all.
  EXPECT_TRUE(last["changes"].is_array());
  EXPECT_TRUE(last["changes"].empty());
}

}  // namespace
}  // namespace corvane
