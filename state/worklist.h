// The working list: an ordered list of text records, plain or sorted, with name=value lookup.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/growing_array.h"

namespace corvane {

enum class ListKind { Plain, Sorted };

class WorkList {
 public:
  explicit WorkList(ListKind kind = ListKind::Plain) : kind_(kind) {}

  bool IsSorted() const { return kind_ == ListKind::Sorted; }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  const std::vector<std::string>& Lines() const { return items_; }

  // Plain: appends and gives the new position. Sorted: inserts in order and gives the position,
  // or -1 (list unchanged) when a record comparing equal, ignoring case, is already there.
  int Add(std::string record);
  // Adds many records as Add would one by one, in their order; for a sorted list in one sort
  // rather than one insertion each (a band of 100,000 logs would take minutes).
  void AddAll(std::vector<std::string> records);
  void Put(int i, std::string record);
  void Delete(int i);
  void Clear();
  void Reserve(size_t n) { items_.reserve(n); }
  // Replaces the records with those of another list, in its order.
  void Assign(const WorkList& other);

  // Sorted: binary search ignoring case; plain: first record equal ignoring case. -1 when none.
  int Find(std::string_view record) const;
  // Position of the first record whose name (text before its first "=") equals the wanted name,
  // ignoring case; -1 when none. Kept fast by an index that follows the list's edits.
  int IndexOfName(std::string_view name) const;
  static std::string_view NameOf(std::string_view record);
  static std::string_view ValueOf(std::string_view record);

  // The records joined, each followed by CR LF (the text a document prints).
  std::string Text() const;

 private:
  void Invalidate() { indexValid_ = false; }
  void IndexAppend(const std::string& record, int pos);

  ListKind kind_;
  std::vector<std::string> items_;
  // Upper-cased name -> first position; built on first lookup, then kept in step with appends.
  mutable std::unordered_map<std::string, int> nameIndex_;
  mutable bool indexValid_ = false;
};

// A plain list for the big lists of a band (hundreds of thousands of QSO records or report
// entries): the records sit in one block of text, each followed by CR LF, so that a record costs
// its bytes and one offset instead of a string of its own, and the block is already the joined
// text a document prints. It grows only by appending and is emptied as a whole.
class RecordList {
 public:
  int Count() const { return static_cast<int>(ends_.size()); }
  bool Empty() const { return ends_.empty(); }
  // The record at a position; valid until the list next changes.
  std::string_view View(int i) const {
    const size_t at = static_cast<size_t>(i);
    const size_t begin = at == 0 ? 0 : ends_[at - 1];
    return Text().substr(begin, ends_[at] - 2 - begin);
  }
  // A copy of the record at a position.
  std::string operator[](int i) const { return std::string(View(i)); }
  // Where the record at a position begins in Text(); Count() gives the end of the last.
  size_t Offset(int i) const { return i <= 0 ? 0 : ends_[static_cast<size_t>(i) - 1]; }
  // The record that begins at an offset Offset gave; valid until the list next changes.
  std::string_view RecordAt(size_t offset) const {
    const std::string_view rest = Text().substr(offset);
    return rest.substr(0, rest.find('\r'));
  }

  // Appends and gives the new position.
  int Add(std::string_view record);
  // Room for this many records holding this many bytes in all (line ends not counted).
  void Reserve(size_t records, size_t bytes);
  // Empties the list and gives its memory back.
  void Clear();
  // Drops the records from position `count` on (a log that turned out to belong to nobody).
  void Truncate(int count);

  // The records joined, each followed by CR LF (the text a document prints).
  std::string_view Text() const { return {text_.data(), text_.size()}; }
  // Copies of the records, made on the first call after a change: for tests and tools, not for
  // the stages' own work.
  const std::vector<std::string>& Lines() const;

 private:
  // A report can hold hundreds of megabytes: its text is never copied to grow.
  GrowingArray<char> text_;
  GrowingArray<size_t> ends_;  // one past each record's CR LF
  mutable std::vector<std::string> lines_;
  mutable bool linesValid_ = true;
};

// Station records: callsign "=" nine fields, each followed by ";".
std::string NewStationRecord(std::string_view callsign);
inline constexpr int kStationFields = 9;
// Replaces field k (0..8) of the first record of the callsign; does nothing when there is none.
void SetStationField(WorkList& list, std::string_view callsign, int k, std::string_view text);
// The same for several fields of the record at a known position, in one rewrite of the record: the
// old value is read as Explode splits it, a damaged record's missing fields as empty.
void SetStationFields(WorkList& list, int pos, std::string_view callsign,
                      std::initializer_list<std::pair<int, std::string_view>> values);

}  // namespace corvane
