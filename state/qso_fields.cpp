#include "state/qso_fields.h"

#include <algorithm>

#include "rules/text.h"

namespace corvane {

QsoRecord::QsoRecord(std::string_view record, int upTo) {
  // Explode gives nothing for a text this short once trimmed: every field reads as empty.
  if (TrimView(record).size() <= 2) return;
  const size_t lastField = static_cast<size_t>(std::clamp(upTo, 0, kQsoFieldCount - 1));
  size_t f = 0, start = 0;
  ForEachByte(record, ';', [&](size_t at) {
    fields_[f] = record.substr(start, at - start);
    start = at + 1;
    return ++f <= lastField;
  });
  if (f <= lastField) fields_[f] = record.substr(start);
}

}  // namespace corvane
