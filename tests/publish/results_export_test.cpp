// results.json and the CSV files against the documents of the same run: every figure, every QSO
// record's outcome and remarks, every file's fate.
#include "publish/results_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/gen/truth.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "rules/text.h"
#include "tests/publish/published_contest.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PublishedContest;
using testing::Words;

// The QSO table of results.json as one object per record, band by band in the file's order, its
// columns and its band as keys (as the CSV file gives them); the table's shape checked on the way.
json QsoObjects(const json& data) {
  const json& table = data["qsos"];
  const json& columns = table["columns"];
  json objects = json::array();
  // In band order, as the file has them (the parsed object keeps its keys sorted).
  size_t seen = 0;
  for (const BandInfo& b : BandTable()) {
    if (!table["bands"].contains(b.label)) continue;
    ++seen;
    const std::string band = b.label;
    for (const json& row : table["bands"][band]) {
      EXPECT_EQ(row.size(), columns.size());
      json q = {{"band", band}};
      for (size_t c = 0; c < columns.size() && c < row.size(); ++c)
        q[columns[c].get<std::string>()] = row[c];
      objects.push_back(std::move(q));
    }
  }
  EXPECT_EQ(seen, table["bands"].size());
  return objects;
}

using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// RFC 4180: fields separated by ",", records ended by CR LF, quoted fields may hold both and "".
Rows ParseCsv(const std::string& text) {
  Rows rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      if (c == '\r' || c == '\n') ADD_FAILURE() << "a line end outside quotes at " << i;
      field += c;
    }
  }
  EXPECT_FALSE(quoted);
  EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last record ends with CR LF";
  rows.pop_back();
  return rows;
}

// A JSON value as its CSV cell: a list of texts joined by "; ", as the CSV files join them.
std::string Text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_array() &&
      std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); })) {
    std::string joined;
    for (const json& e : v) joined += (joined.empty() ? "" : "; ") + e.get<std::string>();
    return joined;
  }
  return v.dump();
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The entry lines of a check report's twin: the lines about a QSO hold ";".
Lines Entries(const Lines& twin) {
  Lines out;
  for (const std::string& l : twin)
    if (l.find(';') != std::string::npos) out.push_back(TrimRight(l));
  return out;
}

std::string Fields3To10(const json& q) {
  std::string s;
  for (const char* k : {"date", "time", "worked_call", "mode", "sent_rst", "sent_number",
                        "received_rst", "received_number"})
    s += q[k].get<std::string>() + ";";
  return s + ";" + q["received_locator"].get<std::string>() + ";";
}

const std::map<std::string, std::string> kBandSectionTitles = {
    {"sosb", "Categoria SOSB "}, {"mosb", "Categoria MOSB "}, {"check_logs", "Checklogs "}};

// Everything results.json says against the documents the same run wrote, and the CSV files
// against results.json.
void ExpectDataMatchesDocuments(const PublishedContest& c, const Lines& bands) {
  const json data = json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)));
  for (const char* key : {"contest_date", "bands", "multiband", "qsos", "files"})
    EXPECT_TRUE(data.contains(key)) << key;
  const auto world = testing::RankingSections(c.Twin("CLASAMENT-WW.txt"));
  const auto national = testing::RankingSections(c.Twin("CLASAMENT-YO.txt"));

  // Band rankings: each section's stations as the world ranking lists them.
  ASSERT_EQ(data["bands"].size(), bands.size());
  for (const std::string& band : bands) {
    const json& b = data["bands"][band];
    for (const auto& [key, title] : kBandSectionTitles) {
      SCOPED_TRACE(title + band);
      std::vector<Lines> fromJson, fromPdf;
      for (const json& s : b[key])
        fromJson.push_back({Text(s["place"]), Text(s["points"]), Text(s["callsign"]),
                            Text(s["qsos_total"]), Text(s["qsos_confirmed"]),
                            Text(s["qsos_romanian"])});
      const auto it = world.find(title + band + " MHz");
      if (it != world.end())
        for (const std::string& l : it->second) fromPdf.push_back(Words(l));
      EXPECT_EQ(fromJson, fromPdf);
    }
  }

  // Multi-band rankings, world and national.
  const std::pair<const char*, std::map<std::string, Lines>> rankings[] = {{"world", world},
                                                                           {"national", national}};
  for (const auto& [ranking, sections] : rankings) {
    for (const auto& [key, title] :
         std::map<std::string, std::string>{{"somb", "SOMB"}, {"momb", "MOMB"}}) {
      SCOPED_TRACE(std::string(ranking) + " " + key);
      std::vector<Lines> fromJson, fromPdf;
      for (const json& s : data["multiband"][ranking][key]) {
        Lines row{Text(s["place"]), Text(s["total"]), Text(s["callsign"])};
        for (const BandInfo& b : BandTable()) row.push_back(Text(s["band_points"][b.label]));
        fromJson.push_back(row);
      }
      std::string pdfTitle = "Categoria " + title;
      if (std::string(ranking) == "national")
        pdfTitle = key == "somb" ? "Categoria Seniori (SOMB)" : "Categoria Echipe (MOMB)";
      for (const std::string& l : sections.at(pdfTitle)) fromPdf.push_back(Words(l));
      EXPECT_EQ(fromJson, fromPdf);
    }
  }

  // Every QSO record: its confirmed entry and its error entries are the check reports' own, in
  // order; its points add up to the station's standing.
  const json qsos = QsoObjects(data);
  for (const std::string& band : bands) {
    SCOPED_TRACE(band + " MHz");
    const int multiplier = data["bands"][band]["multiplier"].get<int>();
    Lines confirmed, errors;
    std::map<std::string, long long> points, counted, romanian, records;
    for (const json& q : qsos) {
      if (q["band"] != band) continue;
      const std::string station = q["station"];
      ++records[station];
      const bool isCounted = q["counted"].get<bool>();
      EXPECT_EQ(isCounted, q["outcome"] == "counted");
      if (isCounted) {
        const long long distance = q["distance_km"].get<long long>();
        EXPECT_EQ(q["points"].get<long long>(), distance * multiplier);
        confirmed.push_back(Fields3To10(q) + std::to_string(distance) + ";");
        points[station] += distance * multiplier;
        ++counted[station];
        romanian[station] += IsRomanianCall(q["worked_call"].get<std::string>());
      } else {
        EXPECT_TRUE(q["distance_km"].is_null());
        EXPECT_EQ(q["points"], 0);
      }
      // Every outcome but counting has its remark; a counted record may have some too.
      if (q["outcome"] == "not_judged") {
        EXPECT_TRUE(q["remarks"].empty()) << q.dump();
      } else if (q["outcome"] != "counted") {
        EXPECT_FALSE(q["remarks"].empty()) << q.dump();
      }
      for (const json& r : q["remarks"])
        errors.push_back(Fields3To10(q) + q["claimed_points"].get<std::string>() + "; " +
                         r.get<std::string>());
    }
    EXPECT_EQ(confirmed, Entries(c.Twin("Lista_OK_" + band + ".txt")));
    EXPECT_EQ(errors, Entries(c.Twin("Lista_Erori_" + band + ".txt")));
    // A callsign that sent two logs stands twice, its totals split as the pass left them.
    std::multiset<std::string> standing;
    for (const auto& [key, title] : kBandSectionTitles)
      for (const json& s : data["bands"][band][key])
        standing.insert(s["callsign"].get<std::string>());
    for (const auto& [key, title] : kBandSectionTitles)
      for (const json& s : data["bands"][band][key]) {
        const std::string call = s["callsign"];
        SCOPED_TRACE(call);
        if (standing.count(call) > 1) continue;
        EXPECT_EQ(s["qsos_total"].get<long long>(), records[call]);
        EXPECT_EQ(s["qsos_confirmed"].get<long long>(), counted[call]);
        EXPECT_EQ(s["qsos_romanian"].get<long long>(), romanian[call]);
        // Points the rules leave standing are the QSOs' own.
        if (s["points"] != 0) {
          EXPECT_EQ(s["points"].get<long long>(), points[call]);
        }
      }
    for (const char* key : {"somb", "momb"})
      for (const json& s : data["multiband"]["world"][key])
        EXPECT_EQ(s["band_points"][band].get<long long>(),
                  points[s["callsign"].get<std::string>()]);

    // Each account adds up its station's QSO records, and the band's summary adds up them all.
    std::map<std::string, std::map<std::string, long long>> outcomes;  // station -> outcome -> n
    std::map<std::string, long long> claimed, loggers;
    std::map<std::string, std::set<std::string>> workedBy;
    std::map<std::string, long long> total;
    for (const json& q : qsos) {
      if (q["band"] != band || q["outcome"] == "not_judged") continue;
      const std::string station = q["station"], outcome = q["outcome"];
      ++outcomes[station][outcome];
      ++total[outcome];
      const std::string claim = q["claimed_points"];
      if (!claim.empty() && claim.find_first_not_of("0123456789") == std::string::npos)
        claimed[station] += std::stoll(claim.substr(0, 12));
      workedBy[q["worked_call"]].insert(station);
    }
    for (const auto& [key, title] : kBandSectionTitles)
      for (const json& s : data["bands"][band][key]) {
        const std::string call = s["callsign"];
        SCOPED_TRACE("account of " + call);
        if (standing.count(call) > 1) continue;
        std::map<std::string, long long>& o = outcomes[call];
        EXPECT_EQ(s["qsos_no_log"].get<long long>(), o["no_log"]);
        EXPECT_EQ(s["qsos_not_found"].get<long long>(), o["not_found"]);
        EXPECT_EQ(s["qsos_near_match"].get<long long>(), o["partial"]);
        EXPECT_EQ(s["qsos_double"].get<long long>(), o["double"]);
        EXPECT_EQ(s["qsos_checkable"].get<long long>(), records[call] - o["no_log"]);
        EXPECT_EQ(s["raw_points"].get<long long>(), points[call]);
        EXPECT_EQ(s["claimed_points"].get<long long>(), claimed[call]);
        if (s["qsos_checkable"] != 0) {
          EXPECT_NEAR(s["error_rate_percent"].get<double>(),
                      100.0 * static_cast<double>(records[call] - o["no_log"] - o["counted"]) /
                          s["qsos_checkable"].get<double>(),
                      0.05);
        }
        EXPECT_EQ(s["zero_reason"].is_null(), s["points"] != 0 || o["counted"] == 0);
      }
    const json& sum = data["bands"][band]["summary"];
    long long unique = 0, judged = 0;
    for (const auto& [outcome, n] : total) judged += n;
    for (const json& q : qsos)
      if (q["band"] == band && q["outcome"] == "no_log" && workedBy[q["worked_call"]].size() == 1)
        ++unique;
    EXPECT_EQ(sum["qsos"].get<long long>(), judged);
    EXPECT_EQ(sum["confirmed"].get<long long>(), total["counted"]);
    EXPECT_EQ(sum["not_in_log"].get<long long>(), total["not_found"]);
    EXPECT_EQ(sum["near_match"].get<long long>(), total["partial"]);
    EXPECT_EQ(sum["double"].get<long long>(), total["double"]);
    EXPECT_EQ(sum["no_log"].get<long long>(), total["no_log"]);
    EXPECT_EQ(sum["checkable"].get<long long>(), judged - total["no_log"]);
    EXPECT_EQ(sum["unique"].get<long long>(), unique);
  }

  // The intake record: every file of every band folder read, once.
  for (const std::string& band : bands) {
    std::multiset<std::string> onDisk, recorded;
    const std::string folder = c.st.settings.programFolder + "Logs" + band;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder))
        onDisk.insert(NameToUtf8(e.path().filename().string()));
    for (const json& f : data["files"])
      if (f["band"] == band) recorded.insert(f["name"].get<std::string>());
    EXPECT_EQ(recorded, onDisk) << band;
  }

  // The CSV files hold what results.json holds.
  const Rows bandCsv = ParseCsv(testing::ReadBytes(c.Out(kBandsCsvFile)));
  ASSERT_FALSE(bandCsv.empty());
  Rows bandRows{bandCsv[0]};
  for (const std::string& band : bands)
    for (const char* key : {"sosb", "mosb", "check_logs"})
      for (const json& s : data["bands"][band][key]) {
        std::vector<std::string> row{band, key};
        for (size_t col = 2; col < bandCsv[0].size(); ++col)
          row.push_back(Text(s[bandCsv[0][col]]));
        bandRows.push_back(row);
      }
  EXPECT_EQ(bandCsv, bandRows);

  Rows multiRows{{"ranking", "section", "place", "callsign", "total"}};
  for (const BandInfo& b : BandTable()) multiRows[0].push_back(std::string("points_") + b.label);
  for (const char* ranking : {"world", "national"})
    for (const char* key : {"somb", "momb"})
      for (const json& s : data["multiband"][ranking][key]) {
        std::vector<std::string> row{ranking, key, Text(s["place"]), Text(s["callsign"]),
                                     Text(s["total"])};
        for (const BandInfo& b : BandTable()) row.push_back(Text(s["band_points"][b.label]));
        multiRows.push_back(row);
      }
  EXPECT_EQ(ParseCsv(testing::ReadBytes(c.Out(kMultibandCsvFile))), multiRows);

  const Rows qsoRows = ParseCsv(testing::ReadBytes(c.Out(kQsosCsvFile)));
  ASSERT_EQ(qsoRows.size(), qsos.size() + 1);
  for (size_t i = 0; i < qsos.size(); ++i) {
    const json& q = qsos[i];
    std::string remarks;
    for (const json& r : q["remarks"]) remarks += (remarks.empty() ? "" : "; ") + Text(r);
    for (size_t col = 0; col < qsoRows[0].size(); ++col) {
      const std::string& name = qsoRows[0][col];
      const std::string want = name == "remarks" ? remarks : Text(q[name]);
      EXPECT_EQ(qsoRows[i + 1].at(col), want) << name << " of " << q.dump();
    }
  }

  const Rows fileRows = ParseCsv(testing::ReadBytes(c.Out(kFilesCsvFile)));
  ASSERT_EQ(fileRows.size(), data["files"].size() + 1);
  for (size_t i = 0; i < data["files"].size(); ++i)
    for (size_t col = 0; col < fileRows[0].size(); ++col)
      EXPECT_EQ(fileRows[i + 1].at(col), Text(data["files"][i][fileRows[0][col]]));
}

TEST(ResultsExport, ExampleContestOverAllBands) {
  PublishedContest c(CORVANE_EXAMPLE, {2023, 5, 6});
  c.Run({.exportFormats = {.csv = true, .json = true}}, {0, 1, 2, 3, 4, 5, 6});
  ExpectDataMatchesDocuments(c, {"144", "432", "1296", "2300", "5700", "10300", "24200"});

  const json data = json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)));
  EXPECT_EQ(data["contest_date"], "2023-05-06");
  EXPECT_EQ(data["minim_yo"], 1);
  // Each outcome of the example's usual mistakes, once at least.
  std::set<std::string> outcomes;
  for (const json& q : QsoObjects(data)) outcomes.insert(q["outcome"].get<std::string>());
  EXPECT_EQ(outcomes,
            (std::set<std::string>{"counted", "double", "partial", "not_found", "no_log"}));
  // The cover letter among the logs: no callsign, with the reason the window gives.
  bool letter = false;
  for (const json& f : data["files"])
    if (f["name"] == "cover-letter.txt") {
      letter = true;
      EXPECT_EQ(f["fate"], "no_callsign");
      EXPECT_EQ(f["note"], "it has no \"PCALL=\" line");
    }
  EXPECT_TRUE(letter);
  // The data files are listed with the documents, once each.
  const auto& written = c.st.record.writtenFiles;
  for (const char* f :
       {kResultsJsonFile, kBandsCsvFile, kMultibandCsvFile, kQsosCsvFile, kFilesCsvFile})
    EXPECT_EQ(std::count(written.begin(), written.end(), c.Out(f)), 1) << f;
}

// With the analysis, each band of results.json carries it; without, no band has the key.
TEST(ResultsExport, AnalysisOfEachBand) {
  testing::TempFolder base;
  testing::WriteBustedCallBand(base.Path());
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.st.settings.analysis = true;
  c.Run({.exportFormats = {.json = true}}, {0});
  const json a =
      json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)))["bands"]["144"]["analysis"];
  EXPECT_EQ(a["qsos_not_counted"], 3);
  EXPECT_EQ(a["explained"], 2);
  EXPECT_EQ(a["reasons"], json::parse(R"([{"reason": "No log from", "qsos": 2, "explained": 1},
                                          {"reason": "No such qso found", "qsos": 1, "explained": 1}])"));
  ASSERT_EQ(a["busted_calls"].size(), 1u);
  const json& b = a["busted_calls"][0];
  EXPECT_EQ(b["station"], "YO3AAA");
  EXPECT_EQ(b["date"], "230506");
  EXPECT_EQ(b["time"], "1500");
  EXPECT_EQ(b["logged_call"], "YO2ABD");
  EXPECT_EQ(b["probable_call"], "YO2ABC");
  EXPECT_EQ(b["confidence"], "high");
  EXPECT_EQ(b["logged_call_has"], "no_log");
  ASSERT_EQ(b["candidates"].size(), 1u);
  EXPECT_EQ(b["candidates"][0]["callsign"], "YO2ABC");
  EXPECT_EQ(b["candidates"][0]["time"], "1501");
  EXPECT_EQ(b["candidates"][0]["minutes_apart"], -1);
  EXPECT_EQ(b["candidates"][0]["received_number_agrees"], true);
  ASSERT_EQ(a["uniques"].size(), 2u);
  EXPECT_EQ(a["uniques"][0]["callsign"], "YO2ABD");
  EXPECT_EQ(a["uniques"][0]["probable_call"], "YO2ABC");
  EXPECT_EQ(a["uniques"][1]["callsign"], "YO7ONE");
  EXPECT_TRUE(a["uniques"][1]["probable_call"].is_null());
  std::set<std::string> clocks;
  for (const json& k : a["clocks"]) clocks.insert(k["callsign"]);
  EXPECT_EQ(clocks, (std::set<std::string>{"YO2ABC", "YO3AAA"}));

  PublishedContest plain(base.Path(), {2023, 5, 6});
  plain.Run({.exportFormats = {.json = true}}, {0});
  EXPECT_FALSE(
      json::parse(testing::ReadBytes(plain.Out(kResultsJsonFile)))["bands"]["144"].contains(
          "analysis"));
}

// Each faulty log of a generated band among the station findings, as its truth gives it; a wrong
// header callsign with the partners' QSOs it explains.
TEST(ResultsExport, StationFindingsOfTheBand) {
  testing::TempFolder base;
  std::filesystem::create_directories(base.File("_Res"));
  std::filesystem::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  gen::Options g;
  g.folder = base.Path() + "/";
  g.logs = 120;
  g.qsosPerLog = 60;
  g.stationFaults = 2;
  g.stationTruthFile = base.File("stations.csv");
  gen::WriteBand(g);
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.st.settings.analysis = true;
  c.Run({.exportFormats = {.json = true}}, {0});
  const json found = json::parse(
      testing::ReadBytes(c.Out(kResultsJsonFile)))["bands"]["144"]["analysis"]["station_findings"];
  std::map<std::string, json> byCall;
  for (const json& f : found) byCall[f["callsign"].get<std::string>()] = f;
  int faulty = 0;
  for (const gen::StationFault& t : gen::ReadStationTruth(g.stationTruthFile)) {
    if (t.kind == "moved" || t.kind == "portable_twin") {
      EXPECT_FALSE(byCall.count(t.callsign)) << t.kind << " " << t.callsign;
      continue;
    }
    ++faulty;
    ASSERT_TRUE(byCall.count(t.callsign)) << t.kind << " " << t.callsign;
    const json& f = byCall[t.callsign];
    EXPECT_EQ(f["kind"], t.kind);
    EXPECT_EQ(f["file"], t.file);
    // Where the segment starts and the rate depend on which QSOs had a partner with a log.
    if (t.kind != "clock_jump" && t.kind != "clock_drift") {
      EXPECT_EQ(f["suggested"], t.suggested) << t.kind;
    }
    EXPECT_GE(f["agreeing"].get<int>() * 3, f["partners"].get<int>() * 2);
    EXPECT_GT(f["qsos_explained"].get<int>() + f["partner_qsos_explained"].get<int>(), 0);
    if (t.kind == "header_call") {
      ASSERT_FALSE(f["busted_calls"].empty());
      EXPECT_EQ(f["busted_calls"].size(), f["partner_qsos_explained"]);
      EXPECT_EQ(f["busted_calls"][0]["date"].get<std::string>().size(), 6u);
    } else {
      EXPECT_TRUE(f["busted_calls"].empty());
    }
  }
  EXPECT_EQ(faulty, 14);
  EXPECT_EQ(found.size(), 14u);
}

TEST(ResultsExport, GeneratedContest) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432", "1296"}, 60, 40);
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.exportFormats = {.csv = true, .json = true}}, {0, 1, 2});
  ExpectDataMatchesDocuments(c, {"144", "432", "1296"});
}

// What each callsign made of each band outlives the band: the entrant book, kept over a run of
// three bands, gives every station's first standing line as the data files do.
TEST(EntrantBook, EveryBandOfEveryCallsignAsTheDataFilesGiveIt) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432", "1296"}, 30, 20);
  PublishedContest c(base.Path(), {2023, 5, 6});
  std::map<std::string, std::vector<EntrantBand>, std::less<>> kept;
  c.Run({.stationReports = true, .exportFormats = {.csv = true}}, {0, 1, 2},
        [&](const Publisher& p) { kept = p.Entrants().Calls(); });
  const Rows csv = ParseCsv(testing::ReadBytes(c.Out(kBandsCsvFile)));
  ASSERT_GT(csv.size(), 1u);
  const auto column = [&](const std::string& name) {
    const auto it = std::find(csv[0].begin(), csv[0].end(), name);
    return static_cast<size_t>(it - csv[0].begin());
  };
  std::set<std::pair<std::string, std::string>> seen;
  size_t checked = 0;
  for (size_t i = 1; i < csv.size(); ++i) {
    const std::vector<std::string>& row = csv[i];
    if (row.size() < csv[0].size()) continue;
    const std::string& band = row[column("band")];
    const std::string& call = row[column("callsign")];
    if (!seen.insert({band, call}).second) continue;  // its first line only
    SCOPED_TRACE(band + " " + call);
    const auto entries = kept.find(call);
    ASSERT_NE(entries, kept.end());
    const auto e = std::find_if(entries->second.begin(), entries->second.end(),
                                [&](const EntrantBand& b) { return b.band == band; });
    ASSERT_NE(e, entries->second.end());
    ASSERT_TRUE(e->ranked);
    EXPECT_EQ(std::to_string(e->place), row[column("place")]);
    EXPECT_EQ(std::to_string(e->points), row[column("points")]);
    EXPECT_EQ(std::to_string(e->qsoLines), row[column("qsos_total")]);
    EXPECT_EQ(std::to_string(e->confirmed), row[column("qsos_confirmed")]);
    EXPECT_EQ(std::to_string(e->romanian), row[column("qsos_romanian")]);
    EXPECT_EQ(std::to_string(e->account.claimedPoints), row[column("claimed_points")]);
    ++checked;
  }
  EXPECT_GT(checked, 60u);
  // A callsign's bands in the order the run took them.
  for (const auto& [call, bands] : kept) {
    std::vector<std::string> order;
    for (const EntrantBand& b : bands) order.push_back(b.band);
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(order, sorted) << call;
  }
}

// The cross-check's own fixture band (every outcome, a partial entry cut short, a callsign with two
// logs) and a pair of logs whose records each get several entries.
TEST(ResultsExport, EveryOutcomeAndRecordsWithSeveralEntries) {
  testing::TempFolder base;
  fs::create_directories(base.File("_Res"));
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  fs::copy(CORVANE_CROSSCHECK_FIXTURE "/Logs144", base.File("Logs144"));
  // Both log the QSO twice, and B once more with a wrong report: A's second record finds two full
  // matches of a pair already counted, and a near match.
  const std::string a = "230506;1500;YO2BBB;1;59;001;59;001;;KN05QM;1;;;;\r\n";
  const std::string b = "230506;1500;YO1AAA;1;59;001;59;001;;KN15AA;1;;;;\r\n";
  testing::WriteBytes(base.File("Logs144/yo1aaa.edi"),
                      "PCALL=YO1AAA\r\nPWWLO=KN15AA\r\nPSECT=SOSB\r\n" + a + a);
  testing::WriteBytes(base.File("Logs144/yo2bbb.edi"),
                      "PCALL=YO2BBB\r\nPWWLO=KN05QM\r\nPSECT=SOSB\r\n" + b + b +
                          "230506;1500;YO1AAA;1;57;001;59;001;;KN15AA;1;;;;\r\n");
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.exportFormats = {.csv = true, .json = true}}, {0});
  ExpectDataMatchesDocuments(c, {"144"});

  const json data = json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)));
  std::vector<json> yo1;
  for (const json& q : QsoObjects(data))
    if (q["station"] == "YO1AAA") yo1.push_back(q);
  ASSERT_EQ(yo1.size(), 2u);
  EXPECT_EQ(yo1[0]["outcome"], "counted");
  EXPECT_EQ(yo1[0]["remarks"], json::array({"Double, already counted", "Rst mismatch,"}));
  EXPECT_EQ(yo1[1]["outcome"], "double");
  EXPECT_EQ(yo1[1]["remarks"],
            json::array({"Double, already counted", "Double, already counted", "Rst mismatch,"}));
}

// Log text is 8-bit: it reaches the data files in UTF-8, as in the text twins.
TEST(ResultsExport, EightBitTextBecomesUtf8) {
  testing::TempFolder base;
  fs::create_directories(base.File("_Res"));
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  fs::create_directories(base.File("Logs144"));
  testing::WriteBytes(base.File("Logs144/a\xC1.edi"),
                      "PCALL=SV1\xC1\r\nPWWLO=KM17UX\r\nPSECT=SOSB\r\n"
                      "230506;1500;YO2ABC;1;59;001;59;001;\xE1\xE2,\"x\";KN05QM;1;;;;\r\n");
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.exportFormats = {.csv = true, .json = true}}, {0});
  ExpectDataMatchesDocuments(c, {"144"});

  const json data = json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)));
  const json qsos = QsoObjects(data);
  ASSERT_EQ(qsos.size(), 1u);
  EXPECT_EQ(qsos[0]["station"], "SV1\xCE\x91");  // SV1Α
  // Only ASCII letters are upper-cased: αβ stay as they are.
  EXPECT_EQ(qsos[0]["received_exchange"], "\xCE\xB1\xCE\xB2,\"X\"");
  EXPECT_EQ(qsos[0]["remarks"][0], "No log from YO2ABC");
  EXPECT_EQ(data["bands"]["144"]["sosb"][0]["callsign"], "SV1\xCE\x91");
  EXPECT_EQ(data["files"][0]["name"], "a\xCE\x91.edi");
  EXPECT_EQ(data["files"][0]["callsign"], "SV1\xCE\x91");
  // The error report's twin says the same.
  EXPECT_NE(testing::ReadBytes(c.Out("Lista_Erori_144.txt")).find("SV1\xCE\x91"),
            std::string::npos);
}

// Clubs as their logs wrote them, each log read in its own character set (or in the one forced),
// in results.json and results_files.csv alike.
TEST(ResultsExport, LogTextsInEachLogsOwnCharacterSet) {
  testing::TempFolder base;
  fs::create_directories(base.File("_Res"));
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  testing::WriteClubLogs(base.Path());
  const auto clubs = [&](LogCharset forced) {
    PublishedContest c(base.Path(), {2023, 5, 6});
    c.st.settings.logCharset = forced;
    c.Run({.exportFormats = {.csv = true, .json = true}}, {0});
    std::map<std::string, std::pair<std::string, std::string>> byCall;  // charset, club
    const json data = json::parse(testing::ReadBytes(c.Out(kResultsJsonFile)));
    for (const json& f : data["files"]) byCall[f["callsign"]] = {f["charset"], f["club"]};
    const std::string csv = testing::ReadBytes(c.Out(kFilesCsvFile));
    for (const auto& [call, read] : byCall)
      EXPECT_NE(csv.find(read.second), std::string::npos) << call << " in " << kFilesCsvFile;
    return byCall;
  };

  const auto read = clubs(LogCharset::Auto);
  for (const testing::ClubLog& log : testing::kClubLogs) {
    const std::string club = std::string(log.call) == "YO9XSS" ? log.club : log.shown;
    EXPECT_EQ(read.at(log.call), std::make_pair(std::string(log.charset), club)) << log.call;
  }

  // Forced: the Romanian club read as Cyrillic is what the committee asked for.
  const auto forced = clubs(LogCharset::Cp1251);
  EXPECT_EQ(forced.at("YO8CLB"),
            std::make_pair(std::string("Windows-1251"), std::string("Radioclubul Bвrlad, Iaєi")));
  EXPECT_EQ(forced.at("LZ1CLB"), read.at("LZ1CLB"));
}

// A run that fails leaves no data file, finished or not.
TEST(ResultsExport, FailedRunLeavesNoDataFile) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144"}, 10, 5);
  fs::remove(base.File("_Res/Antet_VLQ.png"));  // the ranking stage cannot print the letterhead
  PublishedContest c(base.Path(), {2023, 5, 6});
  EXPECT_THROW(c.Run({.exportFormats = {.csv = true, .json = true}}, {0}), std::runtime_error);
  for (const auto& e : fs::directory_iterator(c.Out("")))
    EXPECT_EQ(e.path().filename().string().rfind("results", 0), std::string::npos) << e.path();
}

// Stations named like the site's own files get pages that meet none of them, and none another, in
// any letter case (a web host or a disk that ignores case would keep one of two): every file of the
// site is its own ignoring case, each station page is its station's, the program's pages are
// theirs, and every link between them resolves.
TEST(ResultsExport, StationsNamedLikeTheSitesFilesGetPagesOfTheirOwn) {
  testing::TempFolder base;
  fs::create_directories(base.File("_Res"));
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  fs::create_directories(base.File("Logs144"));
  const std::vector<std::string> calls = {"INDEX", "BASEMAP", "STYLE", "STATIONS", "144"};
  for (const std::string& call : calls) {
    std::vector<std::string> lines;
    for (const std::string& other : calls)
      if (other != call) lines.push_back(testing::QsoLine({.call = other, .locator = "KN05AA"}));
    testing::WriteBytes(
        base.File("Logs144/" + call + ".edi"),
        testing::EdiLog({.call = call, .locator = "KN05AA", .section = "SOSB"}, lines));
  }
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.site = true, .siteLang = "en"}, {0});
  const fs::path site = c.Out("site");

  std::set<std::string> files, folded;
  const std::regex link("(?:href|src)=\"([^\"#]+)");
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    const std::string name = e.path().lexically_relative(site).string();
    files.insert(name);
    EXPECT_TRUE(folded.insert(UpperAscii(name)).second) << name << " meets another in case";
    if (e.path().extension() != ".html") continue;
    const std::string html = testing::ReadBytes(e.path().string());
    for (auto m = std::sregex_iterator(html.begin(), html.end(), link); m != std::sregex_iterator();
         ++m)
      EXPECT_TRUE(fs::exists(e.path().parent_path() / (*m)[1].str()))
          << name << " links to " << (*m)[1];
  }
  for (const std::string& call : calls) {
    const std::string page =
        testing::ReadBytes((site / "144/stations" / (call + ".html")).string());
    EXPECT_NE(page.find("<h1>" + call + "</h1>"), std::string::npos) << call;
  }
  EXPECT_NE(testing::ReadBytes((site / "144/index.html").string()).find("<h1>Band 144 MHz</h1>"),
            std::string::npos);
  EXPECT_NE(testing::ReadBytes((site / "index.html").string()).find("<h1>DRAVELEN"),
            std::string::npos);
  for (const char* shared : {"style.css", "site.js", "basemap.svg", "grid.svg"})
    EXPECT_TRUE(files.count(shared)) << shared;
}

// The site's pages are written beside the check reports: a page that cannot be written stops the
// run once the check reports are done, naming the page and what the run was doing, and every
// thread is over before the band's lists go (the sanitizer build would see one that is not).
TEST(ResultsExport, SitePageThatCannotBeWrittenStopsTheRun) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144"}, 40, 20);
  PublishedContest c(base.Path(), {2023, 5, 6});
  Publisher publisher(
      {.stationReports = true, .exportFormats = {.csv = true, .json = true}, .site = true});
  publisher.Begin(c.st);
  // A folder where a station's page goes: that page cannot be written.
  const std::string page = c.Out(TempFolderName("site") + "/144/stations/YO2AAB.html");
  fs::create_directories(page);
  try {
    RunBand(c.st, 0, {}, &publisher);
    ADD_FAILURE() << "the run went on";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(page), std::string::npos) << e.what();
  }
  EXPECT_EQ(c.st.record.doing, "writing the results site");
  EXPECT_TRUE(c.st.lists.QsoList.Empty());
  EXPECT_FALSE(fs::exists(c.Out("results.json")));
}

}  // namespace
}  // namespace corvane
