/*
 * Settles which character set each log is written in and turns its bytes into UTF-8. The
 * constructor notes one set per callsign, Of looks it up, and Text asks for it only when a field
 * has bytes outside ASCII.
 */
#include "publish/log_text.h"

#include <algorithm>

#include "intake/edi_reader.h"

namespace corvane {

LogCharset CharsetOfLog(const FileRecord& log, LogCharset forced) {
  if (forced != LogCharset::Auto) return forced;
  return DetectHeaderCharset(
      {log.callText, log.sectionText, log.club, log.operatorName, log.locatorText}, kHeaderTextMax,
      log.callsign);
}

LogCharsets::LogCharsets(const BandIntake& intake, LogCharset forced) : forced_(forced) {
  // try_emplace leaves an existing entry alone, so a later log of the same callsign cannot change
  // the set.
  for (const FileRecord& f : intake.files)
    if (f.fate == FileFate::Read && !f.callsign.empty())
      byCall_.try_emplace(f.callsign, CharsetOfLog(f, forced));
}

LogCharset LogCharsets::Of(std::string_view call) const {
  if (forced_ != LogCharset::Auto) return forced_;
  const auto it = byCall_.find(std::string(call));
  return it != byCall_.end() ? it->second : DetectLogCharset({}, call);
}

std::string LogCharsets::Text(std::string_view bytes, std::string_view call) const {
  // Nearly every field is ASCII, the same text in each character set: no look-up for it.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(bytes);
  return LogTextToUtf8(bytes, Of(call), call);
}

}  // namespace corvane
