#include "crosscheck/qso_fields.h"

#include <algorithm>

#include "crosscheck/confirmation.h"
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

std::string PartnerRecord(const QsoRecord& r) {
  // The partner's fields 0 to 14, each taken from r's field of that number.
  constexpr int kFrom[kQsoFieldCount] = {kWorkedCall, kCategory,      kRcvdLocator, kDate,
                                         kTime,       kOwnCall,       kMode,        kRcvdRst,
                                         kRcvdNumber, kSentRst,       kSentNumber,  kExchange,
                                         kOwnLocator, kClaimedPoints, kNewMark};
  std::string out;
  for (int f = 0; f < kQsoFieldCount; ++f) {
    if (f > 0) out += ';';
    out += r[kFrom[f]];
  }
  return out;
}

}  // namespace corvane
