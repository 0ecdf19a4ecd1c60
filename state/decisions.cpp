/*
 * Reads a TOML text of decisions into checked records, or stops at the first problem and reports
 * its line and column. ParseDecisions checks the top-level keys, reads the contest table, turns
 * each decision table into a Decision and then compares every pair for repeated ids and
 * contradictions. The reading functions throw Problem rather than return errors, and
 * ParseDecisions turns it into one message and empties the list. Within a decision the order
 * counts: the kind is needed to check the keys, and kind and band must be set before the keys of
 * that kind are read.
 */
#include "state/decisions.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <stdexcept>

#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

// Used in both directions: KindOf looks up the text, DecisionKindName the value. A new kind needs
// a row here and a larger array size, and also its cases in KeysOf, ReadKindKeys and
// Contradiction.
constexpr std::array<std::pair<DecisionKind, const char*>, 8> kKinds = {{
    {DecisionKind::Category, "category"},
    {DecisionKind::SectionWords, "section_words"},
    {DecisionKind::UseLog, "use_log"},
    {DecisionKind::Header, "header"},
    {DecisionKind::ReceivedSerial, "received_serial"},
    {DecisionKind::Qso, "qso"},
    {DecisionKind::Penalty, "penalty"},
    {DecisionKind::Disqualify, "disqualify"},
}};

// The keys each kind takes besides id, kind, reason and decided.
std::vector<std::string_view> KeysOf(DecisionKind kind) {
  // CheckKeys refuses whatever is not listed here, so a key that ReadKindKeys starts to read must
  // be added here too, or no file can use it.
  switch (kind) {
    case DecisionKind::Category:
      return {"station", "band", "category"};
    case DecisionKind::SectionWords:
      return {"band", "words"};
    case DecisionKind::UseLog:
      return {"station", "band", "file"};
    case DecisionKind::Header:
      return {"band", "file", "callsign", "locator"};
    case DecisionKind::ReceivedSerial:
      return {"station", "band", "rule"};
    case DecisionKind::Qso:
      return {"station", "band", "worked", "date", "time", "action"};
    case DecisionKind::Penalty:
      return {"station", "band", "points", "percent"};
    case DecisionKind::Disqualify:
      return {"station", "band"};
  }
  return {};
}

// The categories a section word may stand for. CodeOfWordCategory turns them into codes; SO and MO
// leave open whether one band or several are meant.
constexpr std::array<std::string_view, 7> kWordCategories = {"SO",   "MO",   "SOSB", "SOMB",
                                                             "MOSB", "MOMB", "CHECK"};

// A problem at a place of the file; caught once, where the message is made.
struct Problem : std::runtime_error {
  Problem(const toml::source_region& at, const std::string& what)
      : std::runtime_error(what),
        place{static_cast<int>(at.begin.line), static_cast<int>(at.begin.column)} {}
  // For problems found after the tables have been read, when only the place stored in the Decision
  // is at hand.
  Problem(FilePlace at, const std::string& what) : std::runtime_error(what), place(at) {}
  FilePlace place;
};

// Texts from the file pass through EscapeControls, so a control byte in them cannot break the
// one-line message.
std::string Quote(std::string_view text) {
  return "\"" + EscapeControls(std::string(text)) + "\"";
}

// The texts of one decision's table, each checked for its form as it is taken.
class Reader {
 public:
  // Keeps a reference, not a copy: the table must outlive the Reader.
  explicit Reader(const toml::table& table) : table_(table) {}

  // Null when the key is absent. Code that uses the result directly, to report a place, does so
  // only after the value has shown that the key is there.
  const toml::node* Find(std::string_view key) const { return table_.get(key); }

  // A key that is present but blank is a problem even when it is optional. An empty result
  // therefore means that the key is absent, and callers rely on that.
  std::string Text(std::string_view key, bool required) const {
    const toml::node* n = Find(key);
    if (!n) {
      if (required) throw Problem(table_.source(), "missing key \"" + std::string(key) + "\"");
      return {};
    }
    const auto* s = n->as_string();
    if (!s) throw Problem(n->source(), "\"" + std::string(key) + "\" must be a text in quotes");
    if (Trim(s->get()).empty()) throw Problem(n->source(), "\"" + std::string(key) + "\" is empty");
    return Trim(s->get());
  }

  // An absent key gives nullopt, which keeps it apart from a written 0. A quoted number or one
  // with a decimal point is refused.
  std::optional<int64_t> Number(std::string_view key) const {
    const toml::node* n = Find(key);
    if (!n) return std::nullopt;
    const auto* v = n->as_integer();
    if (!v) throw Problem(n->source(), "\"" + std::string(key) + "\" must be a whole number");
    return v->get();
  }

  // Takes a bare TOML date; a quoted one is refused. The fixed width of the result, as in
  // 2024-03-09, lets ReadContest cut it at set positions.
  std::string Date(std::string_view key) const {
    const toml::node* n = Find(key);
    if (!n) return {};
    const auto* d = n->as_date();
    if (!d) throw Problem(n->source(), "\"" + std::string(key) + "\" must be a date YYYY-MM-DD");
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(d->get().year),
                  static_cast<unsigned>(d->get().month), static_cast<unsigned>(d->get().day));
    return text;
  }

  // A callsign or a list of them, upper-cased.
  std::vector<std::string> Stations(bool allowAll, bool allowList) const {
    const toml::node* n = Find("station");
    if (!n) throw Problem(table_.source(), "missing key \"station\"");
    std::vector<std::string> calls;
    // Shared by the single callsign and the list, so both forms meet the same checks and a problem
    // is placed at the very element that caused it.
    const auto take = [&](const toml::node& one) {
      const auto* s = one.as_string();
      if (!s || Trim(s->get()).empty())
        throw Problem(one.source(), "a station must be a callsign in quotes");
      std::string call = UpperAscii(Trim(s->get()));
      if (call == "*" && !allowAll)
        throw Problem(one.source(), "\"*\" (every station) is not taken by this kind");
      if (call.find_first_of(";=") != std::string::npos)
        throw Problem(one.source(), "not a callsign: " + Quote(call));
      calls.push_back(std::move(call));
    };
    if (const auto* list = n->as_array()) {
      if (!allowList) throw Problem(n->source(), "\"station\" must be one callsign");
      if (list->empty()) throw Problem(n->source(), "the list of stations is empty");
      for (const toml::node& one : *list) take(one);
    } else {
      take(*n);
    }
    // A "*" has to stand alone, even a second "*" beside it is refused.
    if (calls.size() > 1 && std::find(calls.begin(), calls.end(), "*") != calls.end())
      throw Problem(n->source(), "\"*\" stands for every station: it takes no others beside it");
    return calls;
  }

  // Gives 0 when the key is absent, which stands for every band; BandsMeet and OnBand build on
  // that.
  int Band() const {
    const toml::node* n = Find("band");
    const std::optional<int64_t> band = Number("band");
    if (!band) return 0;
    // Compares the full 64-bit number as text before it is narrowed, so a huge number cannot wrap
    // round to a real band.
    for (const BandInfo& b : BandTable())
      if (std::to_string(*band) == b.label) return static_cast<int>(*band);
    throw Problem(n->source(), "no such band: " + std::to_string(*band) +
                                   " (144, 432, 1296, 2300, 5700, 10300 or 24200)");
  }

  // A name of a file in a band folder: a plain name, never a path.
  std::string FileName() const {
    // Both kinds of slash are refused on every platform, so the same file of decisions is judged
    // alike everywhere.
    std::string name = Text("file", true);
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
      throw Problem(Find("file")->source(),
                    "\"file\" must be a file name of the band folder, not "
                    "a path: " +
                        Quote(name));
    return name;
  }

  const toml::table& table() const { return table_; }

 private:
  const toml::table& table_;
};

// The kind must match letter for letter: "Penalty" is unknown, while category names are
// upper-cased before their lookup.
DecisionKind KindOf(const Reader& r) {
  const std::string name = r.Text("kind", true);
  for (const auto& [kind, text] : kKinds)
    if (name == text) return kind;
  throw Problem(r.Find("kind")->source(),
                "unknown kind " + Quote(name) +
                    " (category, section_words, use_log, header, received_serial, qso, penalty, "
                    "disqualify)");
}

// Without this check a misspelt optional key would be passed over in silence, and the decision
// would hold with less than was written, for example on every band instead of one.
void CheckKeys(const Reader& r, DecisionKind kind) {
  const std::vector<std::string_view> own = KeysOf(kind);
  for (const auto& [key, node] : r.table()) {
    const std::string_view k = key.str();
    if (k == "id" || k == "kind" || k == "reason" || k == "decided") continue;
    if (std::find(own.begin(), own.end(), k) == own.end())
      throw Problem(key.source(),
                    "unknown key " + Quote(k) + " for the kind " + DecisionKindName(kind));
  }
}

// Fills the fields that belong to d.kind and leaves the others as they are. The first bad value
// throws, so d is complete only when this returns.
void ReadKindKeys(const Reader& r, Decision& d) {
  switch (d.kind) {
    case DecisionKind::Category: {
      d.stations = r.Stations(false, true);
      const std::string c = UpperAscii(r.Text("category", true));
      // The codes are characters: CHECK gives '0', which is not the value 0 that the test below
      // takes as no match.
      const std::array<std::pair<std::string_view, char>, 5> codes = {
          {{"CHECK", '0'}, {"SOSB", '1'}, {"SOMB", '2'}, {"MOSB", '3'}, {"MOMB", '4'}}};
      for (const auto& [name, code] : codes)
        if (c == name) d.category = code;
      if (d.category == 0)
        throw Problem(r.Find("category")->source(),
                      "unknown category " + Quote(c) + " (SOSB, SOMB, MOSB, MOMB or CHECK)");
      // Codes '2' and '4' are SOMB and MOMB; d.band was set by ReadDecision before this call.
      if ((d.category == '2' || d.category == '4') && d.band != 0)
        throw Problem(r.Find("band")->source(),
                      "a multi-band category (SOMB, MOMB) takes no band: it holds on every band");
      break;
    }
    case DecisionKind::SectionWords: {
      const toml::node* n = r.Find("words");
      if (!n) throw Problem(r.table().source(), "missing key \"words\"");
      const auto* words = n->as_table();
      if (!words || words->empty())
        throw Problem(n->source(), "\"words\" must be a table of words, as { MULTI = \"MO\" }");
      for (const auto& [key, value] : *words) {
        const std::string word = UpperAscii(Trim(key.str()));
        // A value that is no text becomes an empty category, which the lookup below does not find,
        // so one message covers both mistakes.
        const auto* s = value.as_string();
        const std::string category = s ? UpperAscii(Trim(s->get())) : std::string();
        if (std::find(kWordCategories.begin(), kWordCategories.end(), category) ==
            kWordCategories.end())
          throw Problem(value.source(), "the word " + Quote(word) +
                                            " must give SO, MO, SOSB, SOMB, MOSB, MOMB or CHECK");
        // The word is already trimmed, so a space or tab found here lies inside it.
        if (word.empty() || word.find_first_of(" \t") != std::string::npos)
          throw Problem(key.source(), "not one word: " + Quote(word));
        d.words.emplace_back(word, category);
      }
      break;
    }
    case DecisionKind::UseLog:
      d.stations = r.Stations(false, false);
      d.file = r.FileName();
      break;
    case DecisionKind::Header:
      d.file = r.FileName();
      d.callsign = UpperAscii(r.Text("callsign", false));
      d.locator = UpperAscii(r.Text("locator", false));
      // Text refuses blank values, so both being empty means that neither key was given.
      if (d.callsign.empty() && d.locator.empty())
        throw Problem(r.table().source(), "a header decision needs \"callsign\" or \"locator\"");
      if (d.callsign.find_first_of(";=") != std::string::npos)
        throw Problem(r.Find("callsign")->source(), "not a callsign: " + Quote(d.callsign));
      if (d.locator.find(';') != std::string::npos)
        throw Problem(r.Find("locator")->source(), "not a locator: " + Quote(d.locator));
      break;
    case DecisionKind::ReceivedSerial: {
      d.stations = r.Stations(true, true);
      const std::string rule = r.Text("rule", true);
      if (rule == "strip_suffix")
        d.rule = SerialRule::StripSuffix;
      else if (rule == "report_and_serial")
        d.rule = SerialRule::ReportAndSerial;
      else
        throw Problem(r.Find("rule")->source(),
                      "unknown rule " + Quote(rule) + " (strip_suffix or report_and_serial)");
      break;
    }
    case DecisionKind::Qso: {
      d.stations = r.Stations(false, false);
      d.worked = UpperAscii(r.Text("worked", true));
      // Here the date is a quoted text kept as written, unlike the bare TOML date of "decided".
      // Contradiction compares date and time as these texts.
      d.date = r.Text("date", true);
      d.time = r.Text("time", true);
      const std::string action = r.Text("action", true);
      if (action != "accept" && action != "refuse")
        throw Problem(r.Find("action")->source(),
                      "unknown action " + Quote(action) + " (accept or refuse)");
      d.accept = action == "accept";
      break;
    }
    case DecisionKind::Penalty: {
      d.stations = r.Stations(false, true);
      const std::optional<int64_t> points = r.Number("points"), percent = r.Number("percent");
      // Equal answers mean both keys or neither, so a single test refuses the two cases.
      if (points.has_value() == percent.has_value())
        throw Problem(r.table().source(), "a penalty needs \"points\" or \"percent\", one of them");
      // The ranges are checked on the 64-bit values, so the casts to int below cannot lose
      // anything.
      if (points && (*points < 1 || *points > 100000000))
        throw Problem(r.Find("points")->source(), "\"points\" must be 1 to 100000000");
      if (percent && (*percent < 1 || *percent > 100))
        throw Problem(r.Find("percent")->source(), "\"percent\" must be 1 to 100");
      // The key that was not given becomes 0. As a given one is at least 1, the value above 0
      // tells which sort of penalty it is.
      d.points = static_cast<int>(points.value_or(0));
      d.percent = static_cast<int>(percent.value_or(0));
      break;
    }
    case DecisionKind::Disqualify:
      d.stations = r.Stations(false, true);
      break;
  }
}

Decision ReadDecision(const toml::table& table) {
  const Reader r(table);
  Decision d;
  // Kept in the decision because pairs are compared only after all tables are read, and those
  // messages still need the place.
  d.at = {static_cast<int>(table.source().begin.line),
          static_cast<int>(table.source().begin.column)};
  d.id = r.Text("id", true);
  d.kind = KindOf(r);
  CheckKeys(r, d.kind);
  d.reason = r.Text("reason", true);
  d.decided = r.Date("decided");
  d.band = r.Band();
  ReadKindKeys(r, d);
  return d;
}

// Band 0 meets every band: 0 and 144 meet, 144 and 432 do not.
bool BandsMeet(const Decision& a, const Decision& b) {
  return a.band == 0 || b.band == 0 || a.band == b.band;
}

// Compares the stored texts, so "*" meets only another "*". A rule for every station and a
// different one for a single station can thus stand together.
bool StationsMeet(const Decision& a, const Decision& b) {
  for (const std::string& s : a.stations)
    if (std::find(b.stations.begin(), b.stations.end(), s) != b.stations.end()) return true;
  return false;
}

// The first station of a that b also names, for the message; callers ask only once StationsMeet
// has said yes.
std::string SharedStation(const Decision& a, const Decision& b) {
  for (const std::string& s : a.stations)
    if (std::find(b.stations.begin(), b.stations.end(), s) != b.stations.end()) return s;
  return {};
}

// Names the narrower of the two: one decision on every band and one on 432 clash "on 432 MHz". If
// both name a band it is the same one, since BandsMeet was tested before.
std::string OnBand(const Decision& a, const Decision& b) {
  const int band = a.band != 0 ? a.band : b.band;
  return band == 0 ? "on every band" : "on " + std::to_string(band) + " MHz";
}

// What makes b contradict an earlier a, or "" when they can stand together.
std::string Contradiction(const Decision& a, const Decision& b) {
  if (a.kind != b.kind || !BandsMeet(a, b)) return {};
  switch (a.kind) {
    // The categories themselves are not compared: a second category decision for the same station
    // and band is refused even if it says the same.
    case DecisionKind::Category:
      if (StationsMeet(a, b))
        return "two categories for " + SharedStation(a, b) + " " + OnBand(a, b);
      break;
    case DecisionKind::SectionWords:
      // The same word may be given twice as long as both decisions give it the same category.
      for (const auto& [word, category] : a.words)
        for (const auto& [other, otherCategory] : b.words)
          if (word == other && category != otherCategory)
            return "the word " + Quote(word) + " given two categories " + OnBand(a, b);
      break;
    case DecisionKind::UseLog:
      if (StationsMeet(a, b) && a.file != b.file)
        return "two logs to use for " + SharedStation(a, b) + " " + OnBand(a, b);
      break;
    case DecisionKind::Header:
      // Only two different values for the same field clash. One decision may correct the callsign
      // and another the locator of the same file.
      if (SameTextCI(a.file, b.file) &&
          ((!a.callsign.empty() && !b.callsign.empty() && a.callsign != b.callsign) ||
           (!a.locator.empty() && !b.locator.empty() && a.locator != b.locator)))
        return "two corrections of the header of " + Quote(a.file) + " " + OnBand(a, b);
      break;
    case DecisionKind::ReceivedSerial:
      if (StationsMeet(a, b) && a.rule != b.rule)
        return "two rules for the received serial numbers of " + SharedStation(a, b) + " " +
               OnBand(a, b);
      break;
    case DecisionKind::Qso:
      // Accepting the same QSO twice is no contradiction; only opposite actions are.
      if (StationsMeet(a, b) && a.worked == b.worked && a.date == b.date && a.time == b.time &&
          a.accept != b.accept)
        return "one QSO of " + SharedStation(a, b) + " both accepted and refused";
      break;
    // Several penalties or disqualifications for one station can stand side by side.
    case DecisionKind::Penalty:
    case DecisionKind::Disqualify:
      break;
  }
  return {};
}

}  // namespace

// Returns a string literal, valid for the whole run; "?" appears only for a value that has no row
// in kKinds.
const char* DecisionKindName(DecisionKind kind) {
  for (const auto& [k, text] : kKinds)
    if (k == kind) return text;
  return "?";
}

// Stations are stored in upper case and compared exactly, so call must be in upper case too.
bool Decision::Names(std::string_view call) const {
  for (const std::string& s : stations)
    if (s == "*" || s == call) return true;
  return false;
}

std::string Decisions::Where(const Decision& d) const {
  return source + ":" + std::to_string(d.at.line) + ":" + std::to_string(d.at.column);
}

// The [contest] table: how the committee names the contest and the state of its results.
ContestInfo ReadContest(const toml::table& table) {
  for (const auto& [key, node] : table)
    if (key.str() != "title" && key.str() != "subtitle" && key.str() != "status" &&
        key.str() != "appeals_until")
      throw Problem(key.source(), "unknown key " + Quote(key.str()) +
                                      " in [contest] (title, subtitle, status, appeals_until)");
  // Every key of this table is optional. Without a status, c.status keeps the value it starts
  // with.
  const Reader r(table);
  ContestInfo c;
  c.title = r.Text("title", false);
  c.subtitle = r.Text("subtitle", false);
  const std::string status = r.Text("status", false);
  if (status == "preliminary")
    c.status = ResultStatus::Preliminary;
  else if (status == "final")
    c.status = ResultStatus::Final;
  else if (!status.empty())
    throw Problem(r.Find("status")->source(), "\"status\" must be \"preliminary\" or \"final\"");
  // Date gives year, month and day at positions 0, 5 and 8: "2024-03-09" becomes 2024, 3 and 9.
  if (const std::string until = r.Date("appeals_until"); !until.empty())
    c.appealsUntil = CalendarDate{std::stoi(until.substr(0, 4)), std::stoi(until.substr(5, 2)),
                                  std::stoi(until.substr(8, 2))};
  return c;
}

// TOML errors and problems in the decisions come back in the error text instead of being thrown. A
// caller has to look at that first: an empty list also results from a file without decisions, and
// the contest table may be filled although a later decision failed.
DecisionsRead ParseDecisions(std::string_view text, const std::string& source) {
  DecisionsRead out;
  out.decisions.source = source;
  const auto message = [&](FilePlace at, const std::string& what) {
    return source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
  };
  try {
    // Owns all nodes the readers refer to. The decisions hold their own strings, so they stay
    // valid after root is gone.
    const toml::table root = toml::parse(text, source);
    for (const auto& [key, node] : root)
      if (key.str() != "decision" && key.str() != "contest")
        throw Problem(key.source(), "unknown key " + Quote(key.str()) +
                                        " (the file holds [contest] and [[decision]] tables only)");
    if (const toml::node* contest = root.get("contest")) {
      const auto* table = contest->as_table();
      if (!table) throw Problem(contest->source(), "\"contest\" must be a [contest] table");
      out.decisions.contest = ReadContest(*table);
    }
    if (const toml::node* all = root.get("decision")) {
      const auto* list = all->as_array();
      if (!list || !list->is_array_of_tables())
        throw Problem(all->source(), "\"decision\" must be [[decision]] tables");
      // The check above makes sure that every element is a table, so as_table() is not null here.
      for (const toml::node& n : *list) out.decisions.list.push_back(ReadDecision(*n.as_table()));
    }
    const std::vector<Decision>& list = out.decisions.list;
    // Takes each pair once, the earlier decision i against the later j, and blames the later one.
    // The work grows with the square of the list: 100 decisions make 4950 pairs.
    for (size_t j = 0; j < list.size(); ++j)
      for (size_t i = 0; i < j; ++i) {
        if (list[i].id == list[j].id)
          throw Problem(list[j].at, "the id " + Quote(list[j].id) +
                                        " is taken by the decision at " +
                                        out.decisions.Where(list[i]));
        if (const std::string why = Contradiction(list[i], list[j]); !why.empty())
          throw Problem(list[j].at, "decision " + Quote(list[j].id) + " contradicts decision " +
                                        Quote(list[i].id) + " at " + out.decisions.Where(list[i]) +
                                        ": " + why);
      }
  } catch (const toml::parse_error& e) {
    out.decisions.list.clear();
    out.error = message(
        {static_cast<int>(e.source().begin.line), static_cast<int>(e.source().begin.column)},
        std::string(e.description()));
  } catch (const Problem& p) {
    // Some decisions may already be in the list when a later one fails; emptying it keeps a
    // partial set from being applied.
    out.decisions.list.clear();
    out.error = message(p.place, p.what());
  }
  return out;
}

// severalBands matters only for SO and MO: SO gives '2' with several bands and '1' with one. SOSB
// has no line of its own and gets '1' from the last return, as would any unlisted text.
char CodeOfWordCategory(std::string_view category, bool severalBands) {
  if (category == "SO") return severalBands ? '2' : '1';
  if (category == "MO") return severalBands ? '4' : '3';
  if (category == "SOMB") return '2';
  if (category == "MOSB") return '3';
  if (category == "MOMB") return '4';
  if (category == "CHECK") return '0';
  return '1';
}

// The position of the first occurrence with no ASCII letter or digit touching it, or npos. Case
// counts, so both texts must be in the same case.
size_t FindWholeWord(std::string_view text, std::string_view word) {
  const auto wordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  // In "SOMULTI MULTI" the word "MULTI" is first found at 2 and passed over because of the O
  // before it; the search goes on from 3 and returns 8.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !wordChar(text[at - 1])) && (end == text.size() || !wordChar(text[end])))
      return at;
  }
  return std::string_view::npos;
}

}  // namespace corvane
