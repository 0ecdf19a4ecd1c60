// The results site in a real browser: every page of a generated two-band contest loads in headless
// Chromium without a script error, every link between its files resolves, the index shows each
// band's winners, each band's map marks each station, and each station page shows its club as
// its log wrote it, whatever the character set.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/publish/published_contest.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::PublishedContest;

// A page that loads each of `pages` in turn in a frame of its own and, once a page's scripts ran,
// keeps its document as HTML, percent-encoded (so that no markup of its own can be confused with
// the harness's). One browser start for every page: a start costs about a second.
std::string Harness(const std::vector<fs::path>& pages) {
  nlohmann::json urls = nlohmann::json::array();
  for (const fs::path& page : pages) {
    std::string url = "file://";
    for (const unsigned char c : page.string()) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
        url += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        url += hex;
      }
    }
    urls.push_back(url);
  }
  return "<!DOCTYPE html><html><body><script>\n"
         "const pages = " +
         urls.dump() +
         ";\n"
         "function load(k) {\n"
         "  if (k === pages.length) return;\n"
         "  const frame = document.createElement('iframe');\n"
         "  frame.style.width = '1200px';\n"
         "  frame.style.height = '900px';\n"
         "  frame.onload = () => {\n"
         "    const kept = document.createElement('pre');\n"
         "    kept.setAttribute('data-page', k);\n"
         "    const doc = frame.contentDocument;\n"
         "    kept.textContent = doc ? encodeURIComponent(doc.documentElement.outerHTML) : '';\n"
         "    document.body.appendChild(kept);\n"
         "    frame.remove();\n"
         "    load(k + 1);\n"
         "  };\n"
         "  frame.src = pages[k];\n"
         "  document.body.appendChild(frame);\n"
         "}\n"
         "load(0);\n"
         "</script></body></html>\n";
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What Chromium makes of each page once its scripts ran: the document as HTML, by page; empty for
// a page it never showed.
std::vector<std::string> DumpDoms(const std::vector<fs::path>& pages, const std::string& folder) {
  const std::string harness = folder + "/harness.html";
  testing::WriteBytes(harness, Harness(pages));
  // The frames load one after another, after the harness's own load: the virtual time budget
  // lets the browser run until none is left to load.
  const std::string command =
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--allow-file-access-from-files --virtual-time-budget=600000 --user-data-dir='" +
      folder + "/profile' --dump-dom 'file://" + harness + "' 2>/dev/null";
  std::string dom;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) dom.append(buf, n);
    ::pclose(p);
  }
  std::vector<std::string> shown(pages.size());
  // Read by hand: std::regex recurses once a character, too deep for a page's text.
  const std::string open = "<pre data-page=\"";
  for (size_t at = dom.find(open); at != std::string::npos; at = dom.find(open, at)) {
    at += open.size();
    const size_t quote = dom.find("\">", at), close = dom.find("</pre>", at);
    if (quote == std::string::npos || close == std::string::npos || quote > close) break;
    const size_t k = std::stoul(dom.substr(at, quote - at));
    if (k < shown.size()) shown[k] = PercentDecoded(dom.substr(quote + 2, close - quote - 2));
    at = close;
  }
  return shown;
}

TEST(SiteInABrowser, EveryPageLoadsEveryLinkResolvesAndTheContentIsThere) {
  testing::TempFolder base;
  // Enough stations for every kind of page and link; each page costs a browser's start.
  testing::GenerateContest(base.Path(), {"144", "432"}, 12, 16);
  testing::WriteClubLogs(base.Path());
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.stationReports = false, .exportFormats = {.csv = true, .json = true}, .site = true},
        {0, 1});
  const fs::path site = c.Out("site");
  ASSERT_TRUE(fs::exists(site / "index.html"));

  // Every link between the site's files, and to the documents beside it, resolves.
  std::vector<fs::path> pages;
  const std::regex link("(?:href|src)=\"([^\"]+)\"");
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (e.path().extension() != ".html") continue;
    pages.push_back(e.path());
    const std::string html = testing::ReadBytes(e.path().string());
    for (auto m = std::sregex_iterator(html.begin(), html.end(), link); m != std::sregex_iterator();
         ++m) {
      std::string target = (*m)[1];
      if (target.find("://") != std::string::npos || target.rfind('#', 0) == 0) continue;
      target = target.substr(0, target.find('#'));
      EXPECT_TRUE(fs::exists(e.path().parent_path() / target))
          << e.path().lexically_relative(site) << " links to " << target;
    }
  }
  ASSERT_GT(pages.size(), 25u);

  // Every page loads without a script error; what the browser shows is kept for the checks.
  testing::TempFolder browser;
  const std::vector<std::string> shown = DumpDoms(pages, browser.Path());
  std::map<std::string, std::string> dom;  // by path under site/
  for (size_t k = 0; k < pages.size(); ++k) {
    const std::string name = pages[k].lexically_relative(site).string();
    ASSERT_NE(shown[k].find("</html>"), std::string::npos) << name << ": Chromium showed nothing";
    EXPECT_EQ(shown[k].find("data-script-error=\""), std::string::npos) << name;
    dom[name] = shown[k];
  }

  // The index shows each band's winners, linked to their pages.
  const nlohmann::json data = nlohmann::json::parse(testing::ReadBytes(c.Out("results.json")));
  for (const char* band : {"144", "432"}) {
    const std::string winner = data["bands"][band]["sosb"][0]["callsign"];
    EXPECT_NE(dom["index.html"].find(">" + winner + "</a>"), std::string::npos) << band;
  }

  // Each band's map marks each station that sent a log.
  for (const char* band : {"144", "432"}) {
    const std::string& page = dom[std::string(band) + "/index.html"];
    size_t marks = 0;
    for (size_t at = 0; (at = page.find("<circle class=\"mark", at)) != std::string::npos; ++at)
      ++marks;
    size_t logs = 0;
    for (const auto& e : fs::directory_iterator(base.Path() + "/Logs" + band))
      logs += e.path().extension() == ".edi" || e.path().extension() == ".EDI";
    EXPECT_EQ(marks, logs) << band;
  }

  // Each club as its log wrote it.
  for (const testing::ClubLog& log : testing::kClubLogs) {
    const std::string page = std::string("144/stations/") + log.call + ".html";
    EXPECT_NE(dom[page].find(std::string("<dd>") + log.shown + "</dd>"), std::string::npos) << page;
  }
}

// A run with a wrong contest date says so above the results, with what to do, and a run without
// warnings shows none; every page carries the results' status in the site's language and ends
// with its run.
TEST(SiteInABrowser, WarningsAndStatusAsTheBrowserShowsThem) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144"}, 6, 8);
  struct Run {
    CalendarDate date;
    const char* lang;
    ResultStatus status;
    std::unique_ptr<PublishedContest> contest;
  };
  Run runs[] = {{{2023, 5, 13}, "ro", ResultStatus::Preliminary, nullptr},
                {{2023, 5, 6}, "en", ResultStatus::Final, nullptr}};
  std::vector<fs::path> pages;
  for (Run& r : runs) {
    r.contest = std::make_unique<PublishedContest>(base.Path(), r.date);
    r.contest->st.record.runId = "20230520T101500Z-0badc0de";
    r.contest->st.settings.contest.status = r.status;
    r.contest->st.settings.contest.appealsUntil = CalendarDate{2023, 5, 31};
    r.contest->Run({.site = true, .siteLang = r.lang}, {0});
    pages.push_back(fs::path(r.contest->Out("site")) / "index.html");
    pages.push_back(fs::path(r.contest->Out("site")) / "144" / "index.html");
  }
  testing::TempFolder browser;
  const std::vector<std::string> shown = DumpDoms(pages, browser.Path());
  ASSERT_EQ(shown.size(), 4u);
  for (const std::string& page : shown) {
    ASSERT_NE(page.find("</html>"), std::string::npos) << "Chromium showed nothing";
    EXPECT_NE(page.find("20230520T101500Z-0badc0de"), std::string::npos);
    EXPECT_NE(page.find("2023-05-20 10:15:00 UTC"), std::string::npos);
  }
  const std::string& wrongDate = shown[0];
  EXPECT_NE(wrongDate.find("id=\"warnings\""), std::string::npos);
  EXPECT_NE(wrongDate.find("data-kind=\"contest_date\""), std::string::npos);
  EXPECT_NE(wrongDate.find("check the contest date"), std::string::npos);
  EXPECT_NE(wrongDate.find("Ce este de făcut:"), std::string::npos);
  EXPECT_NE(wrongDate.find("Rezultate preliminare — contestații până la 2023-05-31"),
            std::string::npos);
  EXPECT_NE(shown[1].find("Rezultate preliminare"), std::string::npos);
  EXPECT_EQ(shown[1].find("id=\"warnings\""), std::string::npos);  // the index alone
  EXPECT_EQ(shown[2].find("id=\"warnings\""), std::string::npos);
  for (const size_t k : {2, 3}) {
    EXPECT_NE(shown[k].find(">Final results<"), std::string::npos) << k;
    EXPECT_EQ(shown[k].find("Preliminary"), std::string::npos) << k;
  }
}

}  // namespace
}  // namespace corvane
