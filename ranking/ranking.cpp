#include "ranking/ranking.h"

#include <chrono>

#include "ranking/decisions_document.h"
#include "ranking/document.h"
#include "ranking/documents.h"
#include "ranking/multiband.h"
#include "ranking/sections.h"

namespace corvane {

namespace {

// About the bytes of text a list makes a document print: a standing line is a character shorter
// than the line it numbers, and ends with CR LF.
uint64_t PrintedSize(const WorkList& list) {
  uint64_t bytes = 0;
  for (const std::string& line : list.Lines()) bytes += line.size() + 1;
  return bytes;
}

// Builds one ranking document with `build`, saves it and records it. `text`: about the bytes it
// prints, for the window's progress bar.
template <typename Build>
void WriteRankingDocument(ProgramState& st, const std::string& name, uint64_t text, Build&& build) {
  st.record.doing = "writing " + name;
  WriteDocument(st, st.OutputPath(name), text, build);
}

}  // namespace

void WriteRankings(ProgramState& st) {
  st.record.doing = "ranking the stations";
  // From now on the ranking documents hold the band, for as long as the program runs.
  if (st.settings.bandNumber >= 1 && st.settings.bandNumber <= kBandCount)
    st.record.inRankings[static_cast<size_t>(st.settings.bandNumber - 1)] = true;
  st.lists.Multiband =
      BuildMultibandLists(st.lists.MultibandTable, *st.ports.window, DecidedTotals(st));
  const MultibandLists& multiband = st.lists.Multiband;
  // The national document is saved before the world one is begun, so a failure in the world
  // document still leaves a complete national one.
  WriteRankingDocument(st, kNationalRankingFile, PrintedSize(multiband.romanian),
                       [&](TJPFpdf& doc) { BuildNationalDocument(doc, st, multiband.romanian); });
  uint64_t world = PrintedSize(multiband.world);
  for (const WorkList& band : st.lists.BandResults) world += PrintedSize(band);
  WriteRankingDocument(st, kWorldRankingFile, world,
                       [&](TJPFpdf& doc) { BuildWorldDocument(doc, st, multiband.world); });
  if (st.settings.decisions.Any())
    WriteRankingDocument(st, kDecisionsDocumentFile, DecisionsText(st).size(),
                         [&](TJPFpdf& doc) { BuildDecisionsDocument(doc, st); });
  st.ports.clock->Sleep(std::chrono::milliseconds(100));
}

}  // namespace corvane
