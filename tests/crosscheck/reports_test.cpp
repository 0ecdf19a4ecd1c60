// The check reports, read back from the PDF files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "intake/loader.h"
#include "publish/band_check.h"
#include "rules/text.h"
#include "state/texts.h"
#include "tests/crosscheck/band_helper.h"
#include "tests/support/poppler.h"

namespace corvane {
namespace {

using testing::Band;
using testing::PdfText;
using testing::QsoLine;

// The words of a text with one blank between them: the layout's spacing is the writer's business.
std::string Flat(const std::string& text) {
  // Blanks at the start are skipped because nothing has been written yet, and a run inside the
  // text shrinks to one space; only a single trailing space can be left for Trim. "  a   b "
  // becomes "a b".
  std::string out;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return Trim(out);
}

// Both sides are flattened, so the expected part may be laid out differently from the PDF text.
// The match ignores word boundaries, and a part made only of blanks would always be found.
bool Holds(const std::string& text, const std::string& part) {
  return Flat(text).find(Flat(part)) != std::string::npos;
}

// Unscrambled once, on the first call; the reference stays valid because the string is static.
// Tests compare it directly with flattened text, so it must itself hold no doubled or outer
// blanks.
const std::string& Closing() {
  static const std::string closing = Unscramble(texts::kClosing);
  return closing;
}

// The size check must come first: with a shorter text the unsigned subtraction would wrap and
// compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CheckReports, FixtureBandGivesBothReportsEndingWithTheClosingText) {
  Band band;
  band.st.settings.programFolder = std::string(CORVANE_TEST_DATA) + "/fixture/";
  band.Load(0);
  CrossCheck(band.st);
  const std::string ok = band.Out("Lista_OK_144.pdf"), errors = band.Out("Lista_Erori_144.pdf");
  EXPECT_EQ(band.st.record.writtenFiles, (std::vector<std::string>{ok, errors}));
  // The window follows both, and the error report to its end.
  EXPECT_EQ(band.st.quietWindow.documents_, (std::vector<std::string>{ok, errors}));
  // Without a total above zero the next check would also pass for 0 of 0.
  EXPECT_GT(band.st.quietWindow.docTotal_, 0u);
  EXPECT_GE(band.st.quietWindow.docDone_, band.st.quietWindow.docTotal_);

  const std::string okText = PdfText(ok);
  EXPECT_TRUE(Holds(okText, "CALL7\n230506;1440;CALL1;1;59;001;59;7;;KN15AA;818;")) << okText;
  EXPECT_TRUE(EndsWith(Flat(okText), Closing())) << okText;

  const std::string errText = PdfText(errors);
  EXPECT_TRUE(Holds(errText,
                    "======  Errors on CALL1 log  ======\n"
                    "230506;1402;CALL2;1;59;001;57;012;;KN05QM;356; No log from CALL2"))
      << errText;
  EXPECT_TRUE(EndsWith(Flat(errText), Closing())) << errText;
}

TEST(CheckReports, BandWithoutQsoLinesHoldsOnlyTheClosingText) {
  Band band;
  // Band index 2 goes with the 1296 report names, as index 0 does with 144.
  band.AddLog(2, "A.EDI", "YO1AAA", "KN15AA", "SOSB", {});
  band.Load(2);
  CrossCheck(band.st);
  EXPECT_EQ(Flat(PdfText(band.Out("Lista_OK_1296.pdf"))), Closing());
  EXPECT_EQ(Flat(PdfText(band.Out("Lista_Erori_1296.pdf"))), Closing());
}

TEST(CheckReports, RunningABandAgainReplacesBothReports) {
  Band band;
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN25BB"})});
  band.Load(0);
  CrossCheck(band.st);
  // The first run has to leave a real entry; otherwise finding only the closing text later would
  // not prove that the old report was replaced.
  ASSERT_TRUE(Holds(PdfText(band.Out("Lista_Erori_144.pdf")), "No log from YO2BBB"));

  band.ClearBand(0);
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB", {});
  band.Load(0);
  CrossCheck(band.st);
  EXPECT_EQ(Flat(PdfText(band.Out("Lista_OK_144.pdf"))), Closing());
  EXPECT_EQ(Flat(PdfText(band.Out("Lista_Erori_144.pdf"))), Closing());
  // Two files per run, recorded again although the paths are the same: 2 + 2.
  EXPECT_EQ(band.st.record.writtenFiles.size(), 4u);
}

TEST(CheckReports, UnwritableConfirmationReportStopsBeforeTheErrorReport) {
  Band band;
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN25BB"})});
  // A folder where the document should go: the file cannot be created.
  std::filesystem::create_directories(band.Out("Lista_OK_144.pdf"));
  band.Load(0);
  try {
    CrossCheck(band.st);
    // Reached only if nothing was thrown; FAIL then also leaves the test, skipping the checks
    // below.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Lista_OK_144.pdf"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(band.Out("Lista_Erori_144.pdf")));
  EXPECT_TRUE(band.st.record.writtenFiles.empty());
  // The summary was done before the documents, and nothing of the band is left for the next load.
  EXPECT_EQ(band.st.lists.BandResults[0].Count(), 1);
  EXPECT_TRUE(band.st.lists.StationTable.Empty());
}

}  // namespace
}  // namespace corvane
