// The committee's decisions at the load: each decided log is read as if it had said so itself
// (its category, header, received serial numbers, which of a station's logs counts), so that
// every rule of the check follows unchanged.
// Lifetime: a BandDecisions points into the run settings' decisions and the run record's marks,
// and lives for one load.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/state.h"

namespace corvane {

// The decisions file of a run: `given` (--decisions), or adjudication.toml in the program folder
// when there is one; no file, no decisions. Reads and checks it (a file named by a decision must
// be in its band folder) into st.settings.decisions and starts the run record's marks. Gives
// "file:line:column: what is wrong" (or "file: what") when it cannot be used; the run must then
// write nothing.
[[nodiscard]] std::string TakeDecisions(ProgramState& st, const std::string& given);

// The name of the decisions file in the program folder.
inline constexpr const char* kDecisionsFile = "adjudication.toml";

// What the decisions make of the logs of the band being loaded.
class BandDecisions {
 public:
  explicit BandDecisions(ProgramState& st);

  // Nothing for this band's logs: the load reads them as without a file.
  bool None() const { return none_; }

  // The header a decision gives the file, or "" for the log's own.
  std::string Callsign(std::string_view fileName);
  std::string Locator(std::string_view fileName);
  // The category code of a log of `call` whose upper-cased section text is `section`.
  char Category(std::string_view call, std::string_view section);
  // Rewrites the received report and serial number of a QSO record of `call` by the decided rule.
  void ReadReceived(std::string_view call, std::string& record);
  // True when a decision names another file of this band as the log of `call` that counts.
  bool SetAside(std::string_view call, std::string_view fileName);
  // The id of the decision that set a log of `call` aside.
  std::string SetAsideBy(std::string_view call) const;
  // After the last log: notes the serial numbers each rule read anew among the decisions' effects.
  void Finish();

 private:
  void Mark(const Decision& d);
  bool SeveralBands(std::string_view call);

  ProgramState& st_;
  int band_ = 0;
  bool none_ = true;
  std::vector<const Decision*> mine_;         // the decisions that act at the load on this band
  std::vector<const Decision*> serialRules_;  // of those, the received_serial ones: asked per QSO
  std::string bandText_;                      // "144 MHz: "
  // Received serial numbers read anew, by rule and callsign.
  std::map<std::pair<const Decision*, std::string>, int> rewritten_;
};

// After a run: a decision that concerns a band loaded in it (st.record.intake) and matched nothing
// becomes a decision_unused warning.
void WarnUnusedDecisions(ProgramState& st);

}  // namespace corvane
