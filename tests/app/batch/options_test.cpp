/*
 * Checks how command-line arguments turn into a ParseResult, without starting the program. Each
 * test passes its arguments to Parse, which puts a program name in front and calls ParseOptions. A
 * run's settings come back in options, a subcommand in command with its settings in sortLogs or
 * checkLog, and a refusal or a help request as text with an exit code. Table rows build their
 * arguments afresh, so one row cannot affect the next.
 */
#include "app/batch/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::batch {
namespace {

ParseResult Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "corvane-batch");
  std::vector<const char*> argv;
  // The pointers borrow from args, so they are collected only after the insert, which may move the
  // strings, and they last until this function returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ContestDate, AcceptsOnlyRealDaysWrittenInFull) {
  struct Case {
    const char* text;
    bool ok;
  };
  // 2024 is a leap year and 2023 is not, so 29 February passes in one and fails in the other. The
  // rows with a sign or a blank keep the full ten characters, so a check of length alone would let
  // them through.
  const Case cases[] = {
      {"2023-05-06", true},  {"2024-02-29", true},   {"2023-12-31", true},  {"2023-02-30", false},
      {"2023-02-29", false}, {"2023-13-01", false},  {"2023-00-10", false}, {"2023-04-31", false},
      {"2023-5-6", false},   {"23-05-06", false},    {"2023/05/06", false}, {"1999-05-06", false},
      {"2100-05-06", false}, {"2023-05-06x", false}, {"", false},           {"2023-05-+6", false},
      {"2023-05- 6", false}, {" 023-05-06", false},  {"2023-0 -06", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseContestDate(c.text).has_value(), c.ok) << c.text;
  const auto d = ParseContestDate("2023-05-06");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, 2023);
  EXPECT_EQ(d->month, 5);
  EXPECT_EQ(d->day, 6);
}

TEST(BandChoice, RunsInBandOrderEachOnce) {
  struct Case {
    std::vector<std::string> bandArgs;
    // Positions in band order, not megahertz: 144 is 0, 432 is 1, 1296 is 2, 2300 is 3, 5700 is 4,
    // 10300 is 5 and 24200 is 6.
    std::vector<int> items;
  };
  // Choices are merged and sorted: "1296,432" followed by "432" gives 1 and 2, and "all" takes in
  // a band named beside it. Blanks around a name and a trailing comma are tolerated, but an empty
  // name between two commas is a usage error.
  const Case cases[] = {
      {{"--band", "144"}, {0}},
      {{"--band", "24200", "--band", "144"}, {0, 6}},
      {{"--band", "1296,432", "--band", "432"}, {1, 2}},
      {{"--band", "all"}, {0, 1, 2, 3, 4, 5, 6}},
      {{"--band", "ALL", "--band", "144"}, {0, 1, 2, 3, 4, 5, 6}},
      {{"--band", " 2300 , 10300"}, {3, 5}},
      {{"--band", "5700,"}, {4}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--date", "2023-05-06"};
    args.insert(args.end(), c.bandArgs.begin(), c.bandArgs.end());
    const ParseResult r = Parse(args);
    ASSERT_TRUE(r.options) << r.stderrText;
    EXPECT_EQ(r.options->bandItems, c.items) << c.bandArgs.back();
  }
}

TEST(Options, DefaultsAndFlags) {
  const ParseResult plain = Parse({"--date", "2023-05-06", "--band", "144"});
  ASSERT_TRUE(plain.options);
  EXPECT_EQ(plain.options->minimYo, 1);
  EXPECT_EQ(plain.options->base, ".");
  // Empty stands for --out not given; an empty value on the command line is a usage error, so the
  // two cannot be confused.
  EXPECT_EQ(plain.options->out, "");
  EXPECT_FALSE(plain.options->textTwins);
  EXPECT_FALSE(plain.options->analysis);
  EXPECT_FALSE(plain.options->quiet);

  const ParseResult all =
      Parse({"--date", "2023-05-06", "--band", "144", "--minim-yo", "0", "--base", "/", "--out",
             "docs", "--text", "--analysis", "--quiet"});
  ASSERT_TRUE(all.options) << all.stderrText;
  EXPECT_EQ(all.options->minimYo, 0);
  EXPECT_EQ(all.options->base, "/");
  EXPECT_EQ(all.options->out, "docs");
  EXPECT_TRUE(all.options->textTwins);
  EXPECT_TRUE(all.options->analysis);
  EXPECT_TRUE(all.options->quiet);
}

TEST(Options, UsageErrorsGiveStatusTwoAndOneLine) {
  // Each row spoils one thing in an otherwise valid run, beginning with a missing --date and a
  // missing --band. Several numbers are forms a lenient reader would take for 3, and 99999999999
  // does not fit in a 32-bit int.
  const std::vector<std::vector<std::string>> cases = {
      {"--band", "144"},
      {"--date", "2023-05-06"},
      {"--date", "2023-02-30", "--band", "144"},
      {"--date", "2023-05-06", "--band", "145"},
      {"--date", "2023-05-06", "--band", "144,,432"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "9"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "-1"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "two"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "0x3"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "+3"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", " 3"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "3.0"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "99999999999"},
      {"--date", "2023-05-06", "--band", "144", "--out", ""},
      {"--date", "2023-05-06", "--band", "144", "--base", ""},
      {"--date", "2023-05- 6", "--band", "144"},
      {"--date", "2023-05-06", "--band", "144", "--base", "/no/such/folder"},
      {"--date", "2023-05-06", "--band", "144", "leftover"},
      {"--date", "2023-05-06", "--band", "144", "--colour"},
  };
  for (const auto& args : cases) {
    const ParseResult r = Parse(args);
    EXPECT_FALSE(r.options) << args.back();
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_TRUE(r.stdoutText.empty());
    // This has to stop the test on empty text: find would give npos and size() - 1 would wrap
    // round to the same value, so the next check would pass. With text there, that check means the
    // first newline is the last character.
    ASSERT_FALSE(r.stderrText.empty()) << args.back();
    EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << r.stderrText;
  }
}

// Beside the run, each subcommand with its own options; the run's options belong to the run alone.
TEST(Options, Subcommands) {
  const ParseResult sort = Parse({"sort-logs", "--inbox", "/", "--move", "--dry-run"});
  EXPECT_EQ(sort.command, Command::SortLogs);
  EXPECT_FALSE(sort.options);
  EXPECT_EQ(sort.sortLogs.inbox, "/");
  EXPECT_EQ(sort.sortLogs.base, ".");
  EXPECT_TRUE(sort.sortLogs.move);
  EXPECT_TRUE(sort.sortLogs.dryRun);

  const ParseResult check =
      Parse({"check-log", "a.edi", "--json", "b.edi", "--date", "2023-05-06"});
  EXPECT_EQ(check.command, Command::CheckLog);
  EXPECT_EQ(check.checkLog.files, (std::vector<std::string>{"a.edi", "b.edi"}));
  EXPECT_EQ(check.checkLog.date, "2023-05-06");
  EXPECT_TRUE(check.checkLog.json);

  const ParseResult run = Parse({"--date", "2023-05-06", "--band", "144"});
  // An empty command alone does not prove a run: a refused subcommand leaves it empty too, with
  // exit code 2.
  EXPECT_FALSE(run.command);

  // The run's options are refused on either side of a subcommand, and so is a second subcommand
  // after the first.
  const std::vector<std::vector<std::string>> wrong = {
      {"sort-logs"},
      {"sort-logs", "--inbox", "/no/such/folder"},
      {"sort-logs", "--inbox", "/", "--base", "/no/such/folder"},
      {"--quiet", "sort-logs", "--inbox", "/"},
      {"sort-logs", "--inbox", "/", "--date", "2023-05-06"},
      {"check-log"},
      {"check-log", "--date", "2023-02-30", "a.edi"},
      {"check-log", "a.edi", "--band", "144"},
      {"check-log", "a.edi", "sort-logs", "--inbox", "/"},
  };
  for (const auto& args : wrong) {
    const ParseResult r = Parse(args);
    EXPECT_FALSE(r.command) << args.back();
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << r.stderrText;
  }
  // Without a subcommand the run's options are required, in the words they always had.
  EXPECT_EQ(Parse({"--band", "144"}).stderrText,
            "corvane-batch: --date is required (see --help)\n");
}

TEST(Options, StationReportsAndExportFormats) {
  struct Case {
    std::vector<std::string> extra;
    bool reports, csv, json;
  };
  const Case cases[] = {
      {{}, false, false, false},
      {{"--station-reports"}, true, false, false},
      {{"--export", "csv"}, false, true, false},
      {{"--export", "JSON"}, false, false, true},
      {{"--export", "csv,json"}, false, true, true},
      {{"--export", " json , csv "}, false, true, true},
      {{"--export", "json", "--export", "csv", "--station-reports"}, true, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--date", "2023-05-06", "--band", "144"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ParseResult r = Parse(args);
    ASSERT_TRUE(r.options) << r.stderrText;
    EXPECT_EQ(r.options->stationReports, c.reports) << args.back();
    EXPECT_EQ(r.options->exportCsv, c.csv) << args.back();
    EXPECT_EQ(r.options->exportJson, c.json) << args.back();
  }
  // One unknown format refuses the whole list, even beside a good one. A lone comma names no
  // format and is refused, unlike the trailing comma --band accepts.
  for (const char* bad : {"xml", "csv,pdf", "", ","}) {
    const ParseResult r = Parse({"--date", "2023-05-06", "--band", "144", "--export", bad});
    EXPECT_FALSE(r.options) << bad;
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << r.stderrText;
  }
}

TEST(Options, HelpAndVersionGoToStandardOutput) {
  // Neither --date nor --band is needed here. Options stay empty as after a usage error, so the
  // exit code, 0 against 2, tells them apart.
  for (const char* flag : {"--help", "-h", "--version"}) {
    const ParseResult r = Parse({flag});
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.empty());
    EXPECT_NE(r.stdoutText.find("corvane-batch"), std::string::npos) << flag;
  }
  EXPECT_NE(Parse({"--help"}).stdoutText.find("--minim-yo"), std::string::npos);
}

}  // namespace
}  // namespace corvane::batch
