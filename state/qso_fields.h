// A QSO record split into its fields: views into the record's own text, so that splitting costs
// no allocation and the half a million records of a band stay in their one block of text.
#pragma once

#include <array>
#include <string_view>

namespace corvane {

inline constexpr int kQsoFieldCount = 15;

// Field numbers of a QSO record.
enum QsoField : int {
  kOwnCall = 0,
  kCategory = 1,
  kOwnLocator = 2,
  kDate = 3,
  kTime = 4,
  kWorkedCall = 5,
  kMode = 6,
  kSentRst = 7,
  kSentNumber = 8,
  kRcvdRst = 9,
  kRcvdNumber = 10,
  kExchange = 11,
  kRcvdLocator = 12,
  kClaimedPoints = 13,
  kNewMark = 14
};

class QsoRecord {
 public:
  // Splits as Explode at ";" does, up to field `upTo` (fields after it read as empty); the text
  // must outlive the object.
  explicit QsoRecord(std::string_view record, int upTo = kQsoFieldCount - 1);
  // Field f; empty past the record's last field.
  std::string_view operator[](int f) const {
    return f >= 0 && f < kQsoFieldCount ? fields_[static_cast<size_t>(f)] : std::string_view();
  }

 private:
  std::array<std::string_view, kQsoFieldCount> fields_{};
};

}  // namespace corvane
