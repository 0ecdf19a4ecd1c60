/*
 * Holds text records in two containers and rewrites the semicolon-separated fields of station
 * records. A WorkList keeps one string per record and finds names through an index that is rebuilt
 * lazily: edits that can move or rename records only mark it stale, and the next IndexOfName pays
 * for the rebuild. A RecordList instead appends to one text block and notes where each record
 * ends, so its views are cut out of that block. The station functions work on top of WorkList:
 * they find a callsign by name, split its value, and write the whole record back through Put.
 */
#include "state/worklist.h"

#include <algorithm>
#include <array>

#include "rules/text.h"

namespace corvane {

std::string_view WorkList::NameOf(std::string_view record) {
  const size_t eq = record.find('=');
  return eq == std::string_view::npos ? std::string_view{} : record.substr(0, eq);
}

std::string_view WorkList::ValueOf(std::string_view record) {
  const size_t eq = record.find('=');
  return eq == std::string_view::npos ? std::string_view{} : record.substr(eq + 1);
}

void WorkList::IndexAppend(const std::string& record, int pos) {
  // While the index is stale there is nothing to keep in step, since the next lookup rescans all
  // the records. Records without "=" have no name and stay out of the index.
  if (!indexValid_ || record.find('=') == std::string::npos) return;
  // try_emplace leaves an existing entry alone, so the first of several records with one name
  // keeps the lookup.
  nameIndex_.try_emplace(UpperAscii(NameOf(record)), pos);
}

int WorkList::Add(std::string record) {
  if (kind_ == ListKind::Plain) {
    items_.push_back(std::move(record));
    const int pos = Count() - 1;
    IndexAppend(items_.back(), pos);
    return pos;
  }
  // lower_bound gives the first record not less than the new one, so an equal record, if there is
  // one, is exactly at that place.
  auto it = std::lower_bound(
      items_.begin(), items_.end(), record,
      [](const std::string& a, const std::string& b) { return CompareTextCI(a, b) < 0; });
  if (it != items_.end() && CompareTextCI(*it, record) == 0) return -1;
  const int pos = static_cast<int>(it - items_.begin());
  items_.insert(it, std::move(record));
  // An insertion shifts the records after it, so their indexed positions no longer hold.
  Invalidate();
  return pos;
}

void WorkList::AddAll(std::vector<std::string> records) {
  if (kind_ == ListKind::Plain) {
    for (std::string& r : records) Add(std::move(r));
    return;
  }
  // The records already there come first, so that of equal ones the earliest stays.
  records.insert(records.begin(), std::make_move_iterator(items_.begin()),
                 std::make_move_iterator(items_.end()));
  const auto less = [](const std::string& a, const std::string& b) {
    return CompareTextCI(a, b) < 0;
  };
  // The sort must be stable: unique keeps the first of each equal run, and only stability makes
  // that the earliest record added.
  std::stable_sort(records.begin(), records.end(), less);
  records.erase(std::unique(records.begin(), records.end(),
                            [](const std::string& a, const std::string& b) {
                              return CompareTextCI(a, b) == 0;
                            }),
                records.end());
  items_ = std::move(records);
  Invalidate();
}

// The record is replaced where it stands, without sorting again, so in a sorted list the new text
// must still belong at position i. A position out of range throws from at().
void WorkList::Put(int i, std::string record) {
  std::string& slot = items_.at(static_cast<size_t>(i));
  // The index survives only if both records have a name or both lack one, and the names match
  // ignoring case; "=5" and "5" both give an empty name but differ here.
  const bool sameName =
      (slot.find('=') != std::string::npos) == (record.find('=') != std::string::npos) &&
      SameTextCI(NameOf(slot), NameOf(record));
  slot = std::move(record);
  if (!sameName) Invalidate();
}

void WorkList::Delete(int i) {
  // The position is not checked: i must lie in 0..Count()-1.
  items_.erase(items_.begin() + i);
  Invalidate();
}

void WorkList::Clear() {
  items_.clear();
  nameIndex_.clear();
  // An empty index describes an empty list exactly, so later appends to a plain list can extend it
  // without a rebuild.
  indexValid_ = true;
}

void WorkList::Assign(const WorkList& other) {
  // Only the records are copied, not the kind, so a sorted list must be given records already in
  // its order.
  items_ = other.items_;
  Invalidate();
}

int WorkList::Find(std::string_view record) const {
  if (kind_ == ListKind::Sorted) {
    auto it = std::lower_bound(
        items_.begin(), items_.end(), record,
        [](const std::string& a, std::string_view b) { return CompareTextCI(a, b) < 0; });
    if (it != items_.end() && CompareTextCI(*it, record) == 0)
      return static_cast<int>(it - items_.begin());
    return -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameTextCI(items_[i], record)) return static_cast<int>(i);
  return -1;
}

int WorkList::IndexOfName(std::string_view name) const {
  // A const lookup may rewrite the index here, so threads sharing a list must not make lookups at
  // the same time while it is stale.
  if (!indexValid_) {
    nameIndex_.clear();
    nameIndex_.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].find('=') != std::string::npos)
        nameIndex_.try_emplace(UpperAscii(NameOf(items_[i])), static_cast<int>(i));
    indexValid_ = true;
  }
  auto it = nameIndex_.find(UpperAscii(name));
  return it == nameIndex_.end() ? -1 : it->second;
}

std::string WorkList::Text() const {
  size_t n = 0;
  for (const auto& s : items_) n += s.size() + 2;
  std::string out;
  out.reserve(n);
  for (const auto& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

int RecordList::Add(std::string_view record) {
  text_.append(record.data(), record.size());
  text_.append("\r\n", 2);
  // Adding "AB" and then "C" gives the ends 4 and 7; View(1) then starts at 4 and has 7 - 2 - 4 =
  // 1 character.
  ends_.push_back(text_.size());
  linesValid_ = false;
  return Count() - 1;
}

void RecordList::Reserve(size_t records, size_t bytes) {
  ends_.reserve(records);
  text_.reserve(bytes + 2 * records);
}

void RecordList::Clear() {
  text_.release();
  ends_.release();
  // The swap hands the old strings to a temporary that frees them; clear() alone would keep the
  // capacity.
  std::vector<std::string>().swap(lines_);
  linesValid_ = true;
}

void RecordList::Truncate(int count) {
  if (count < 0 || count >= Count()) return;
  // The end of the last record kept is the new text length: with ends 4 and 7, a count of 1 cuts
  // the text to 4.
  text_.truncate(count == 0 ? 0 : ends_[static_cast<size_t>(count) - 1]);
  ends_.truncate(static_cast<size_t>(count));
  linesValid_ = false;
}

const std::vector<std::string>& RecordList::Lines() const {
  if (!linesValid_) {
    lines_.clear();
    lines_.reserve(ends_.size());
    for (int i = 0; i < Count(); ++i) lines_.emplace_back(View(i));
    linesValid_ = true;
  }
  return lines_;
}

std::string NewStationRecord(std::string_view callsign) {
  return std::string(callsign) + "=0;0;0;0;0;0;0;0;0;";
}

void SetStationField(WorkList& list, std::string_view callsign, int k, std::string_view text) {
  const int p = list.IndexOfName(callsign);
  if (p < 0 || k < 0 || k >= kStationFields) return;
  SetStationFields(list, p, callsign, {{k, text}});
}

void SetStationFields(WorkList& list, int pos, std::string_view callsign,
                      std::initializer_list<std::pair<int, std::string_view>> values) {
  // These views point into the stored record, so the new text must be complete before Put
  // overwrites it. Fields not reached by the split stay empty, and text after the ninth is
  // dropped.
  std::array<std::string_view, kStationFields> fields{};
  const std::string_view value = WorkList::ValueOf(list[pos]);
  // Explode gives no field at all for a value this short once trimmed.
  if (TrimView(value).size() > 2) {
    size_t start = 0;
    for (std::string_view& f : fields) {
      const size_t sep = value.find(';', start);
      f = value.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
      if (sep == std::string_view::npos) break;
      start = sep + 1;
    }
  }
  for (const auto& [k, text] : values)
    if (k >= 0 && k < kStationFields) fields[static_cast<size_t>(k)] = text;
  std::string out;
  out.reserve(callsign.size() + 1 + value.size() + 16);
  out += callsign;
  out += '=';
  // Nine separators are written whatever the old value held: "1;2;3" with field 1 set to "x"
  // becomes "1;x;3;;;;;;;".
  for (const std::string_view f : fields) {
    out += f;
    out += ';';
  }
  list.Put(pos, std::move(out));
}

}  // namespace corvane
