// A document that cannot be written stops the run with a message naming it, and every document the
// run did not get to replace stays byte for byte as the earlier run left it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/hardening/contest.h"

namespace corvane::hardening {
namespace {

// Runs a table of output failures, each against a fresh contest. A first good run leaves a full
// set of documents whose bytes are saved, then the row's harm spoils one target, a source image or
// the output folder, and a second run must fail. The error text has to carry the path the row
// names, and the files listed as kept must match the saved bytes. Harm comes before the path is
// worked out, because some rows redirect the output folder.
struct OutputRow {
  const char* what;
  std::function<void(Contest&)> harm;
  std::function<std::string(const Contest&)> named;  // the file the message must name
  std::vector<std::string> kept;                     // earlier files the failed run must not touch
};

void ReadOnly(const std::string& path) {
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
}

// The lambda holds its own copy of the name, since the parameter is gone by the time a row calls
// it.
std::function<std::string(const Contest&)> OutFile(const std::string& name) {
  return [name](const Contest& c) { return c.Out(name); };
}
std::string LetterheadOf(const Contest& c) {
  return c.Letterhead();
}

const std::vector<std::string> kRankings = {"CLASAMENT-YO.pdf", "CLASAMENT-YO.txt",
                                            "CLASAMENT-WW.pdf", "CLASAMENT-WW.txt"};
// Takes the first list by value, so appending leaves the caller's list and kRankings unchanged.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each kept list leaves out what the failing run may already have replaced: the error report row
// omits both Lista_OK files, and the world ranking row keeps just the CLASAMENT-WW pair.
TEST(Outputs, FailedDocumentIsNamedAndEarlierDocumentsStayIntact) {
  const std::vector<OutputRow> rows = {
      {"read-only confirmation report", [](Contest& c) { ReadOnly(c.Out("Lista_OK_144.pdf")); },
       OutFile("Lista_OK_144.pdf"),
       With({"Lista_OK_144.pdf", "Lista_OK_144.txt", "Lista_Erori_144.pdf", "Lista_Erori_144.txt"},
            kRankings)},
      {"read-only error report", [](Contest& c) { ReadOnly(c.Out("Lista_Erori_144.pdf")); },
       OutFile("Lista_Erori_144.pdf"),
       With({"Lista_Erori_144.pdf", "Lista_Erori_144.txt"}, kRankings)},
      {"read-only text twin", [](Contest& c) { ReadOnly(c.Out("Lista_Erori_144.txt")); },
       OutFile("Lista_Erori_144.txt"), With({"Lista_Erori_144.txt"}, kRankings)},
      {"read-only national ranking", [](Contest& c) { ReadOnly(c.Out("CLASAMENT-YO.pdf")); },
       OutFile("CLASAMENT-YO.pdf"), kRankings},
      {"read-only world ranking",
       [](Contest& c) { ReadOnly(c.Out("CLASAMENT-WW.pdf")); },
       OutFile("CLASAMENT-WW.pdf"),
       {"CLASAMENT-WW.pdf", "CLASAMENT-WW.txt"}},
      {"a folder in place of the error report",
       [](Contest& c) {
         // The file must go first, as a directory cannot be created over it. The PDF is then no
         // longer comparable, so only its twin is kept.
         fs::remove(c.Out("Lista_Erori_144.pdf"));
         fs::create_directory(c.Out("Lista_Erori_144.pdf"));
       },
       OutFile("Lista_Erori_144.pdf"), With({"Lista_Erori_144.txt"}, kRankings)},
      {"output folder in /proc, where nobody may create files",
       [](Contest& c) { c.st.settings.outputFolder = "/proc/self"; }, OutFile("Lista_OK_144.pdf"),
       With({"Lista_OK_144.pdf", "Lista_Erori_144.pdf"}, kRankings)},
      {"output folder under a regular file",
       [](Contest& c) {
         // A regular file cannot be a parent folder, so nothing can be created below it. It lies
         // beside out/, outside the final listing.
         WriteBytes(c.Root() + "/plain", "text");
         c.st.settings.outputFolder = c.Root() + "/plain/out";
       },
       OutFile("Lista_OK_144.pdf"), With({"Lista_OK_144.pdf", "Lista_Erori_144.pdf"}, kRankings)},
      {"letterhead missing", [](Contest& c) { fs::remove(c.Letterhead()); }, LetterheadOf,
       kRankings},
      {"letterhead empty", [](Contest& c) { WriteBytes(c.Letterhead(), ""); }, LetterheadOf,
       kRankings},
      {"letterhead truncated",
       [](Contest& c) {
         // The first half keeps the start of the image, so the data breaks off early instead of
         // looking like another format.
         const std::string png = ReadBytes(c.Letterhead());
         WriteBytes(c.Letterhead(), png.substr(0, png.size() / 2));
       },
       LetterheadOf, kRankings},
      {"letterhead not a PNG",
       [](Contest& c) { WriteBytes(c.Letterhead(), "GIF89a, or rather some text\n"); },
       LetterheadOf, kRankings},
      {"letterhead a folder",
       [](Contest& c) {
         fs::remove(c.Letterhead());
         fs::create_directory(c.Letterhead());
       },
       LetterheadOf, kRankings},
      {"letterhead a FIFO",
       [](Contest& c) {
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
         // a plain open would hang the test.
         fs::remove(c.Letterhead());
         ASSERT_EQ(::mkfifo(c.Letterhead().c_str(), 0644), 0);
       },
       LetterheadOf, kRankings},
  };
  for (const OutputRow& row : rows) {
    SCOPED_TRACE(row.what);
    Contest c;
    c.AddGoodPair();
    ASSERT_EQ(c.Run(), "");
    std::map<std::string, std::string> before;
    for (const std::string& name : c.OutputNames()) before[name] = ReadBytes(c.Out(name));
    // Two lists and two rankings, each as PDF and text twin: 4 x 2 = 8.
    ASSERT_EQ(before.size(), 8u);

    // A third log changes every document, so that any rewrite would show.
    c.Write("YO9NEW.EDI", Log("YO9NEW", "KN15AA", "SOMB", {Qso("YO2AAA", "KN05PS")}));
    // Drops the good run's entries, so the count below reflects the failed run alone.
    c.st.record.writtenFiles.clear();
    row.harm(c);
    const std::string named = row.named(c);
    const std::string error = c.Run();
    EXPECT_EQ(error.rfind("JPFPDF error: ", 0), 0u) << error;
    // The quotes make the whole path match, not just a part of a longer one.
    EXPECT_NE(error.find("\"" + named + "\""), std::string::npos) << error;
    EXPECT_EQ(std::count(c.st.record.writtenFiles.begin(), c.st.record.writtenFiles.end(), named),
              0);

    // Built from the root because two rows point outputFolder elsewhere, while the earlier
    // documents remain here.
    const std::string out = c.Root() + "/out/";
    // Kept names must come from the snapshot: before[name] would insert an empty entry for an
    // unknown one and upset the set comparison below.
    for (const std::string& name : row.kept) EXPECT_EQ(ReadBytes(out + name), before[name]) << name;
    // No half-written file or temporary left beside the documents.
    std::set<std::string> now;
    for (const auto& e : fs::directory_iterator(out)) now.insert(e.path().filename().string());
    std::set<std::string> earlier;
    for (const auto& [name, bytes] : before) earlier.insert(name);
    EXPECT_EQ(now, earlier);
  }
}

}  // namespace
}  // namespace corvane::hardening
