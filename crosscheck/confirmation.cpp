#include "crosscheck/confirmation.h"

#include <string>

namespace corvane {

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
