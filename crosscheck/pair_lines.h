// The lines of one worked log that name one station, indexed for a pair that worked each other
// many times: scanning them all for each record of the pair would cost the square of their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "state/qso_fields.h"
#include "state/worklist.h"

namespace corvane {

// A line scores 13 or more against a record only with at most two of the eight item checks
// failing, so it passes all of one of three groups of checks: the date and time; what the record
// sent as the line received it (serial, report, locator); what the line sent as the record
// received it. The candidates are the lines passing one of those tests, looked up by moment and
// by the two groups' items: a superset of every line that scores 13 or more, in list order,
// which the caller scores exactly as it scores a whole scan.
//
// A candidate found by its moment alone fails one check of each group of items: it scores 13 at
// most, and then with one of nine pairs of failed checks, of which the two serial numbers' texts
// sort last. Once the best candidate so far sorts at least as high, such lines change nothing.
class PairLines {
 public:
  struct Candidate {
    size_t offset;  // where the line's record starts
    bool byTimeOnly;
  };

  // `offsets`: where the lines' records start in the text of `qsos`, in list order. The days are
  // the contest's, as the date and time check reads them.
  PairLines(const RecordList& qsos, std::vector<size_t> offsets, std::string_view firstDay,
            std::string_view secondDay);

  // The lines that may score 13 or more against `r`, in list order. Valid until the next call.
  const std::vector<Candidate>& Candidates(const QsoRecord& r);

  // Of all the lines, the one whose moment (QsoMinute) lies nearest to `minute`, at most `within`
  // minutes away, the first in list order of those as near: its offset and `minute` less its
  // moment.
  std::optional<std::pair<size_t, int32_t>> Nearest(int minute, int within) const;

  size_t Size() const { return offsets_.size(); }

 private:
  // The date and time check passes only for two moments at most 5 minutes apart, each on one of
  // the two days, unless a day's text has no digits where the check reads them as numbers.
  static constexpr int kTimeTolerance = 5;
  enum class TimeKind { kNever, kStamp, kAny };
  TimeKind TimeOf(const QsoRecord& r, int* stamp) const;

  struct Keyed {
    int32_t key;
    uint32_t line;  // position in offsets_
    bool operator<(const Keyed& o) const { return key != o.key ? key < o.key : line < o.line; }
  };
  // Each line of `sorted` keyed from..to, as line * 2 + mark.
  static void AddRange(const std::vector<Keyed>& sorted, int32_t from, int32_t to, uint32_t mark,
                       std::vector<uint32_t>& out);

  std::vector<size_t> offsets_;
  std::string_view firstDay_, secondDay_;
  std::vector<Keyed> byStamp_;     // lines with a numeric moment on a contest day
  std::vector<uint32_t> anyTime_;  // lines on a contest day whose moment is not read as a number
  std::vector<Keyed> byReceived_;  // hash of (number, report, locator) the line received
  std::vector<Keyed> bySent_;      // hash of (number, report, locator) the line sent
  std::vector<Keyed> byMinute_;    // QsoMinute of the lines that have one
  std::vector<uint32_t> picked_;   // line * 2, plus 1 when found by the items
  std::vector<Candidate> candidates_;
};

}  // namespace corvane
