/*
 * Holds the fixed table of bands and the functions that turn a picked band or date into run
 * settings, build output paths, and put what happened to each log into words. The table's row
 * index is the selector item, and ApplyBandItem copies a row into the settings that LogFolder then
 * reads. Output paths go through the staging folder while the run has one, and LivePath maps them
 * back. Decision marks and effects are kept in the run record by position in the settings' list.
 * IntakeNotes goes through the loads and asks FateText for each file's line.
 */
#include "state/state.h"

#include <algorithm>
#include <chrono>

#include "platform/fs.h"
#include "rules/text.h"

namespace corvane {

namespace {

std::string TwoDigits(int v) {
  return ZeroPad(std::to_string(v), 2);
}

}  // namespace

// Rows stand in selector order, so row 2 is item 2 and carries number 3; moving a row changes what
// ApplyBandItem selects. The table is built at the first call, so the default band folder in
// RunSettings can read it whenever a settings object is made.
const std::array<BandInfo, kBandCount>& BandTable() {
  static const std::array<BandInfo, kBandCount> table{{
      {"144 MHz", 1, "144", "Logs144/", 1},
      {"432 MHz", 2, "432", "Logs432/", 2},
      {"1296 MHz", 3, "1296", "Logs1296/", 4},
      {"2300 MHz", 4, "2300", "Logs2300/", 8},
      {"5700 MHz", 5, "5700", "Logs5700/", 12},
      {"10300 MHz", 6, "10300", "Logs10300/", 20},
      {"24200 MHz", 7, "24200", "Logs24200/", 30},
  }};
  return table;
}

// The first seven captions must follow the rows of BandTable. Item 7, all bands, has no row there.
const std::array<const char*, kBandCount + 1>& BandSelectorItems() {
  static const std::array<const char*, kBandCount + 1> items{"144 MHz",   "432 MHz",  "1296 MHz",
                                                             "2300 MHz",  "5700 MHz", "10300 MHz",
                                                             "24200 MHz", "< Toate >"};
  return items;
}

std::string ProgramState::OutputPath(const std::string& name) const {
  return settings.outputFolder.empty() ? name : JoinPath(settings.outputFolder, name);
}

// Without a staging folder the output is written in place, so this gives the same path as
// OutputPath.
std::string ProgramState::StagedPath(const std::string& name) const {
  return record.staging.empty() ? OutputPath(name) : JoinPath(record.staging, name);
}

std::string ProgramState::LivePath(const std::string& path) const {
  const std::string& s = record.staging;
  // The length test comes first so that the character after the prefix exists. That character must
  // be a separator: with staging "out/tmp" and output folder "out", "out/tmp/site" becomes
  // "out/site", while "out/tmp2/site" comes back unchanged.
  if (s.empty() || path.size() <= s.size() || path.compare(0, s.size(), s) != 0 ||
      path[s.size()] != kPathSeparator)
    return path;
  return OutputPath(path.substr(s.size() + 1));
}

// Joined without adding a separator, so programFolder must already end with one.
std::string ProgramState::LogFolder() const {
  return settings.programFolder + settings.bandFolder;
}

void ApplyBandItem(RunSettings& s, int item) {
  // Item 7 and kNoItem leave the previous band in place; a caller that runs all bands has to apply
  // items 0 to 6 one by one.
  if (item < 0 || item >= kBandCount) return;
  const BandInfo& b = BandTable()[static_cast<size_t>(item)];
  s.bandFolder = b.folder;
  s.bandMultiplier = b.multiplier;
  s.bandNumber = b.number;
  s.bandLabel = b.label;
}

std::string FormatShortDate(const CalendarDate& d) {
  return TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + ZeroPad(std::to_string(d.year), 4);
}

// Turns "02/28/2024" into "240228" and hands out "24" as the year. If the text does not split into
// three parts, the result is empty and year is left untouched.
static std::string ContestDay(const CalendarDate& d, std::string* year) {
  // Read back out of the formatted date, as the date picker's text gives it.
  const TExplodeArray parts = Explode("/", FormatShortDate(d));
  if (parts.size() != 3) return {};
  const std::string yy = parts[2].size() >= 4 ? parts[2].substr(2, 2) : std::string();
  if (year) *year = yy;
  return Trim(yy + ZeroPad(parts[0], 2) + ZeroPad(parts[1], 2));
}

std::string ApplyContestDate(RunSettings& s, const CalendarDate& picked) {
  s.contestDate.clear();
  std::string year;
  s.contestDate = ContestDay(picked, &year);
  s.contestYear = year;
  using namespace std::chrono;
  // Adding one day to a day count carries over month and year ends: 2023-12-31 gives contestDate
  // "231231" and secondDay "240101", while contestYear stays "23", the year of the first day.
  const sys_days next =
      sys_days{std::chrono::year{picked.year} / picked.month / picked.day} + days{1};
  const year_month_day ymd{next};
  s.secondDay = ContestDay(
      {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
       static_cast<int>(static_cast<unsigned>(ymd.day()))},
      nullptr);
  return s.contestDate;
}

bool NotAdjudicated(const FileRecord& file) {
  return file.fate != FileFate::Read;
}

// The index comes from the address of d, so d must be an element of the settings' own list, not a
// copy. A mark beyond the end of decisionsUsed is dropped, so that vector must be sized before
// marks can stick.
void MarkDecisionUsed(ProgramState& st, const Decision& d) {
  const auto at = static_cast<size_t>(&d - st.settings.decisions.list.data());
  if (at < st.record.decisionsUsed.size()) st.record.decisionsUsed[at] = 1;
}

void NoteDecisionEffect(ProgramState& st, const Decision& d, std::string effect) {
  MarkDecisionUsed(st, d);
  const auto at = static_cast<size_t>(&d - st.settings.decisions.list.data());
  if (at >= st.settings.decisions.list.size()) return;
  // Sized at the first effect noted, so the effects stay parallel to the decisions list.
  if (st.record.decisionEffects.size() != st.settings.decisions.list.size())
    st.record.decisionEffects.resize(st.settings.decisions.list.size());
  std::vector<std::string>& effects = st.record.decisionEffects[at];
  // The same change can be reported more than once in a run; only its first report is kept, in
  // order of arrival.
  if (std::find(effects.begin(), effects.end(), effect) == effects.end())
    effects.push_back(std::move(effect));
}

// An empty result means there is nothing to tell, which IntakeNotes relies on to pass over a file.
// A file that was read can still give text, when its size changed or QSO lines came before its
// callsign.
std::string FateText(const FileRecord& file) {
  switch (file.fate) {
    case FileFate::Read: {
      std::string text;
      if (file.sizeChange == SizeChange::Grew)
        text = "it grew while being read: judged as it stood when opened (" +
               std::to_string(file.size) + " bytes); run the band again once the file is whole";
      else if (file.sizeChange == SizeChange::Shrank)
        text = "it shrank while being read: judged as far as it went (" +
               std::to_string(file.size) +
               " bytes when opened); run the band again once the file is whole";
      // Both remarks can apply to one file; the second is then joined to the first with "; ".
      if (file.linesBeforeCall > 0)
        text += (text.empty() ? "" : "; ") + std::to_string(file.linesBeforeCall) + " QSO line" +
                (file.linesBeforeCall == 1 ? "" : "s") +
                " before its \"PCALL=\" line belong to no station and are not judged";
      return text;
    }
    case FileFate::TooLarge:
      // The shift turns bytes into MiB: 64 << 20 bytes shows as 64.
      return "it is " + std::to_string(file.size) + " bytes, larger than " +
             std::to_string(kLogSizeCap >> 20) + " MiB, far more than any log: not read";
    case FileFate::NotAFile:
      return file.detail.empty() ? "it is not a regular file"
                                 : "it is " + file.detail + ", not a file";
    case FileFate::LinkToNothing:
      return "it is a symbolic link to nothing";
    case FileFate::LinkLoop:
      return "it is a symbolic link that leads round in a loop";
    case FileFate::CaseTwin:
      return "another log there has the same name but for case";
    case FileFate::Gone:
      return "it was removed while the band was being read";
    case FileFate::SetAside:
      return {};  // the committee's own decision: nothing to tell it
    case FileFate::NoCallsign:
      switch (file.look) {
        case FileLook::Utf16:
          return "it has no \"PCALL=\" line: it looks like UTF-16 text; save it as plain text "
                 "(ANSI or "
                 "UTF-8) and run the band again";
        case FileLook::Binary:
          return "it has no \"PCALL=\" line: it looks like a binary file, not an EDI text log; ask "
                 "the "
                 "station for its EDI log";
        // Plain text gets no advice on the format, only the bare message after the inner switch.
        case FileLook::Text:
          break;
      }
      return "it has no \"PCALL=\" line";
  }
  return {};
}

std::string CaseTwinFolderText(const BandIntake& load) {
  return "no band folder " + load.bandFolder + " (but " + load.caseTwinFolder +
         ", which differs only in case, was not read): the band's reports were replaced by empty "
         "ones";
}

// Bands without a remark add no line, so the result can be empty.
std::vector<std::string> IntakeNotes(const std::vector<BandIntake>& loads) {
  std::vector<std::string> lines;
  for (const BandIntake& load : loads) {
    const std::string band = load.bandLabel + " MHz: ";
    if (!load.caseTwinFolder.empty())
      lines.push_back(band + EscapeControls(CaseTwinFolderText(load)));
    for (const FileRecord& f : load.files) {
      const std::string why = FateText(f);
      if (why.empty()) continue;
      // "skipped" is put only before files that were not adjudicated; a log that was read with a
      // remark is named without it, since its QSOs still count.
      lines.push_back(band + (NotAdjudicated(f) ? "skipped " : "") +
                      EscapeControls(load.bandFolder + f.name) + ": " + why);
    }
  }
  return lines;
}

}  // namespace corvane
