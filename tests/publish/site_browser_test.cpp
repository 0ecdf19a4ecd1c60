// The results site in a real browser: every page of a generated two-band contest loads in headless
// Chromium without a script error, every link between its files resolves, the index shows each
// band's winners, each band's map marks each station, and each station page shows its club as
// its log wrote it, whatever the character set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/publish/published_contest.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::PublishedContest;

// What Chromium makes of a page once its scripts ran: the document as HTML.
std::string DumpDom(const std::string& page, const std::string& profile) {
  const std::string command =
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--allow-file-access-from-files --user-data-dir='" +
      profile + "' --dump-dom 'file://" + page + "' 2>/dev/null";
  std::string dom;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) dom.append(buf, n);
    ::pclose(p);
  }
  return dom;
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

  // Every page loads without a script error; what the browser shows is kept for the checks. A few
  // browsers at a time, each with a profile of its own: a browser spends most of its second
  // starting up.
  constexpr size_t kBrowsers = 3;
  std::vector<std::string> shown(pages.size());
  std::atomic<size_t> next = 0;
  std::vector<std::thread> browsers;
  std::vector<testing::TempFolder> profiles(kBrowsers);
  for (size_t b = 0; b < kBrowsers; ++b)
    browsers.emplace_back([&, b] {
      for (size_t k; (k = next++) < pages.size();)
        shown[k] = DumpDom(pages[k].string(), profiles[b].Path());
    });
  for (std::thread& t : browsers) t.join();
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
    const std::string page = std::string("144/") + log.call + ".html";
    EXPECT_NE(dom[page].find(std::string("<dd>") + log.shown + "</dd>"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace corvane
