#include "ranking/ranking.h"

#include <chrono>

#include "ranking/documents.h"
#include "ranking/multiband.h"
#include "ranking/sections.h"

namespace corvane {

void WriteRankings(ProgramState& st) {
  const MultibandLists multiband = BuildMultibandLists(st.MultibandTable, *st.window);

  // The national document is saved before the world one is begun, so a failure in the world
  // document still leaves a complete national one.
  {
    const std::string path = st.OutputPath(kNationalRankingFile);
    TJPFpdf doc;
    doc.NameTarget(path);
    BuildNationalDocument(doc, st, multiband.romanian);
    SaveDocument(doc, path, st.textTwins);
    st.writtenFiles.push_back(path);
  }
  ClearSections(st);
  {
    const std::string path = st.OutputPath(kWorldRankingFile);
    TJPFpdf doc;
    doc.NameTarget(path);
    BuildWorldDocument(doc, st, multiband.world);
    SaveDocument(doc, path, st.textTwins);
    st.writtenFiles.push_back(path);
  }
  ClearSections(st);
  st.clock->Sleep(std::chrono::milliseconds(100));
}

}  // namespace corvane
