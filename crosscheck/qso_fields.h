// QSO records split once per pass: field boundaries kept as offsets into the records themselves,
// so half a million records cost a few tens of megabytes rather than millions of small strings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "intake/worklist.h"

namespace corvane {

inline constexpr int kQsoFieldCount = 15;

// Field numbers of a QSO record.
enum QsoField : int {
  kOwnCall = 0, kCategory = 1, kOwnLocator = 2, kDate = 3, kTime = 4, kWorkedCall = 5, kMode = 6,
  kSentRst = 7, kSentNumber = 8, kRcvdRst = 9, kRcvdNumber = 10, kExchange = 11, kRcvdLocator = 12,
  kClaimedPoints = 13, kNewMark = 14
};

class QsoFields {
 public:
  // Splits every record of the list; the list must not change while this object is used.
  explicit QsoFields(const WorkList& records);

  int Count() const { return static_cast<int>(bounds_.size()); }
  // Field f of record i, as Explode at ";" would give it; empty past the record's last field.
  std::string_view Field(int i, int f) const {
    if (f < 0 || f >= kQsoFieldCount) return {};
    const std::string& r = records_[i];
    const Bounds& b = bounds_[static_cast<size_t>(i)];
    const size_t size = r.size();
    const size_t begin = b[static_cast<size_t>(f)] < size ? b[static_cast<size_t>(f)] : size;
    size_t end = b[static_cast<size_t>(f) + 1] - 1;
    if (end > size) end = size;
    if (end < begin) end = begin;
    return std::string_view(r).substr(begin, end - begin);
  }

 private:
  // Start offset of fields 0..14 and, last, one past the separator that ends field 14 (or the
  // record's length + 1). Field f ends one before the start of field f + 1.
  using Bounds = std::array<uint32_t, kQsoFieldCount + 1>;
  const WorkList& records_;
  std::vector<Bounds> bounds_;
};

// One record's fields seen through a QsoFields.
class QsoRecord {
 public:
  QsoRecord(const QsoFields& all, int index) : all_(&all), index_(index) {}
  std::string_view operator[](int f) const { return all_->Field(index_, f); }
  int Index() const { return index_; }

 private:
  const QsoFields* all_;
  int index_;
};

}  // namespace corvane
