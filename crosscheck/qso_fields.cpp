#include "crosscheck/qso_fields.h"

#include <algorithm>

#include "rules/text.h"

namespace corvane {

QsoRecord::QsoRecord(std::string_view record, int upTo) {
  // Explode gives nothing for a text this short once trimmed: every field reads as empty.
  if (TrimView(record).size() <= 2) return;
  // One walk over the record: its fields are a few characters each.
  const size_t lastField = static_cast<size_t>(std::clamp(upTo, 0, kQsoFieldCount - 1));
  const char* const end = record.data() + record.size();
  const char* start = record.data();
  size_t f = 0;
  for (const char* p = start; p != end; ++p) {
    if (*p != ';') continue;
    fields_[f] = std::string_view(start, static_cast<size_t>(p - start));
    if (++f > lastField) return;
    start = p + 1;
  }
  fields_[f] = std::string_view(start, static_cast<size_t>(end - start));
}

}  // namespace corvane
