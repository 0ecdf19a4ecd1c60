// Text from the logs for the data files and the site: each log's header texts and QSO fields in
// UTF-8, read in the character set its header shows (the check reports and their text twins keep
// their own).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/charset.h"
#include "state/state.h"

namespace corvane {

class LogCharsets {
 public:
  // The logs of a band's load; `forced` (not Auto) reads every log in one character set.
  LogCharsets(const BandIntake& intake, LogCharset forced);
  LogCharsets() = default;

  // The character set of the log a callsign sent (its first log); detected from the callsign
  // itself for a callsign that sent none.
  LogCharset Of(std::string_view call) const;
  // Bytes of that log in UTF-8.
  std::string Text(std::string_view bytes, std::string_view call) const;

 private:
  LogCharset forced_ = LogCharset::Auto;
  std::unordered_map<std::string, LogCharset> byCall_;
};

// The character set of one log, from its header texts and callsign.
LogCharset CharsetOfLog(const FileRecord& log, LogCharset forced);

}  // namespace corvane
