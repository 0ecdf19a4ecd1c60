#include "crosscheck/qso_fields.h"

#include "rules/text.h"

namespace corvane {

QsoFields::QsoFields(const WorkList& records) : records_(records) {
  bounds_.resize(static_cast<size_t>(records.Count()));
  for (int i = 0; i < records.Count(); ++i) {
    const std::string& r = records[i];
    Bounds& b = bounds_[static_cast<size_t>(i)];
    const auto past = static_cast<uint32_t>(r.size() + 1);
    b.fill(past);
    // Explode gives nothing for a text this short once trimmed: every field reads as empty.
    size_t first = 0, last = r.size();
    while (first < last && IsBlank(r[first])) ++first;
    while (last > first && IsBlank(r[last - 1])) --last;
    if (last - first <= 2) continue;
    b[0] = 0;
    int f = 1;
    for (size_t pos = r.find(';'); pos != std::string::npos && f <= kQsoFieldCount; pos = r.find(';', pos + 1))
      b[static_cast<size_t>(f++)] = static_cast<uint32_t>(pos + 1);
  }
}

}  // namespace corvane
