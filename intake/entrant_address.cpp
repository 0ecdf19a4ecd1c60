/*
 * Finds the e-mail address in a log by letting the EDI reader split the bytes into lines and
 * watching those lines go by, so that line ends are treated as the load treats them. A candidate
 * value must pass one shape check; one that fails leaves its place open for a later line. A single
 * log comes from memory and the band folders' logs come from files in pieces, but both ways finish
 * the reader before they ask the watcher for its address.
 */
#include "intake/entrant_address.h"

#include <algorithm>

#include "intake/edi_reader.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

bool IsAddressLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAddressDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithCI(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextCI(text.substr(0, prefix.size()), prefix);
}

// The empty test comes first because front() and back() need a character. With dots at the ends
// ruled out, the loop has only doubled dots to find: "a..b" fails at the second one.
bool IsLocalPart(std::string_view local) {
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.')
    return false;
  constexpr std::string_view kMarks = ".!#$%&'*+/=?^_`{|}~-";
  for (size_t i = 0; i < local.size(); ++i) {
    const char c = local[i];
    if (c == '.' && i > 0 && local[i - 1] == '.') return false;
    if (!IsAddressLetter(c) && !IsAddressDigit(c) && kMarks.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// Cuts off one label per round, so a dot at either end or two in a row shows up as an empty label
// and fails. "mail.example.org" gives three labels with "org" last; "localhost" gives one and is
// refused.
bool IsDomain(std::string_view domain) {
  int labels = 0;
  std::string_view last;
  while (true) {
    const size_t dot = domain.find('.');
    const std::string_view label = domain.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (const char c : label)
      if (!IsAddressLetter(c) && !IsAddressDigit(c) && c != '-') return false;
    ++labels;
    last = label;
    if (dot == std::string_view::npos) break;
    domain.remove_prefix(dot + 1);
  }
  return labels >= 2 && last.size() >= 2 && std::all_of(last.begin(), last.end(), IsAddressLetter);
}

// Reads the lines that may give an address; the QSO lines go to a list thrown away after.
class AddressWatcher : public LineWatcher {
 public:
  void Seen(const LineSeen& line) override {
    const std::string_view text = TrimView(line.text);
    // The watcher gets lines in their original case, hence the comparisons in any case. This flag
    // closes only the "#" notes; "RHBBS=" is accepted wherever it stands.
    if (StartsWithCI(text, "[REG1TEST")) headerBegun_ = true;
    if (rhbbs_.empty() && StartsWithCI(text, "RHBBS=")) rhbbs_ = MailAddressIn(text.substr(6));
    if (!headerBegun_ && note_.empty() && !text.empty() && text.front() == '#') {
      const std::string_view rest = TrimView(text.substr(1));
      if (StartsWithCI(rest, "EMAIL")) {
        const std::string_view value = TrimView(rest.substr(5));
        // The colon must be the next thing after the word: "# EMAIL : x" goes on to the shape
        // check, "# EMAILS: x" does not.
        if (!value.empty() && value.front() == ':') note_ = MailAddressIn(value.substr(1));
      }
    }
  }
  // "RHBBS=" wins even when the note was found earlier in the log, so this is final only once the
  // whole log is read.
  std::string Address() const { return rhbbs_.empty() ? note_ : rhbbs_; }

 private:
  bool headerBegun_ = false;
  std::string rhbbs_, note_;
};

}  // namespace

std::string MailAddressIn(std::string_view written) {
  std::string_view a = TrimView(written);
  if (StartsWithCI(a, "mailto:")) a = TrimView(a.substr(7));
  if (a.size() >= 2 && a.front() == '<' && a.back() == '>') a = TrimView(a.substr(1, a.size() - 2));
  if (a.empty() || a.size() > 254) return {};
  const size_t at = a.find('@');
  if (at == std::string_view::npos || a.find('@', at + 1) != std::string_view::npos) return {};
  if (!IsLocalPart(a.substr(0, at)) || !IsDomain(a.substr(at + 1))) return {};
  return std::string(a);
}

std::string LogMailAddress(std::string_view bytes) {
  RecordList records;
  AddressWatcher watcher;
  EdiReader reader(records, &watcher);
  reader.KeepOnlyTheLastCallsign();
  // The last line may reach the watcher only in Finish, so the address is asked for after it.
  reader.Feed(bytes);
  (void)reader.Finish();  // only the watcher's findings are wanted
  return watcher.Address();
}

std::vector<LogAddress> ReadLogAddresses(const std::string& programFolder) {
  std::vector<LogAddress> found;
  for (const BandInfo& band : BandTable()) {
    std::string folder = JoinPath(programFolder.empty() ? "." : programFolder, band.folder);
    while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
    FolderListing listing = ListFolder(folder);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& e : listing.entries) {
      if (e.kind != EntryKind::File) continue;
      RecordList records;
      // A new watcher and reader for this file: an address or a begun header must not carry over
      // from the previous log.
      AddressWatcher watcher;
      EdiReader reader(records, &watcher);
      reader.KeepOnlyTheLastCallsign();
      const FileReading r = ReadFileChunks(
          JoinPath(folder, e.name), [&](std::string_view piece) { reader.Feed(piece); },
          kLogSizeCap);
      // Pieces may have been fed before the outcome is known; leaving here drops whatever the
      // watcher found in them.
      if (r.outcome != ReadOutcome::Read) continue;
      LogReading reading = reader.Finish();
      if (reading.call.empty()) continue;
      found.push_back({std::move(reading.call), watcher.Address(), band.label, e.name});
    }
  }
  return found;
}

}  // namespace corvane
