#include "bench/gen/gen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crosscheck/band_analysis.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane::gen {

namespace {

constexpr std::array<const char*, 20> kPrefixes = {"YO2", "YO3", "YO5", "YO6", "YO8", "YO9", "YP0",
                                                   "YR2", "DL1", "HA5", "OE3", "LZ1", "S51", "OK1",
                                                   "SP9", "9A2", "YU1", "UR5", "I2",  "F5"};
constexpr std::array<const char*, 6> kSections = {"SOSB", "SOSB", "SOSB", "MOSB", "SOMB", "CHECK"};

std::string Letters(long long n, int width) {
  std::string s(static_cast<size_t>(width), 'A');
  for (int k = width - 1; k >= 0; --k, n /= 26)
    s[static_cast<size_t>(k)] = static_cast<char>('A' + n % 26);
  return s;
}

// Four letters after the prefix: never one of the senders' three-letter calls.
std::string SilentCall(long long i) {
  return std::string(kPrefixes[static_cast<size_t>(i % 20)]) + Letters(i / 20, 4);
}

std::string Locator(std::mt19937& rng) {
  // Central and south-eastern Europe: fields J/K, N/O.
  std::string l = "KN00AA";
  l[0] = "JK"[rng() % 2];
  l[1] = "NO"[rng() % 2];
  l[2] = static_cast<char>('0' + rng() % 10);
  l[3] = static_cast<char>('0' + rng() % 10);
  l[4] = static_cast<char>('A' + rng() % 24);
  l[5] = static_cast<char>('A' + rng() % 24);
  return l;
}

constexpr int kStart = 14 * 60;              // the contest starts at 14:00 on the first day
constexpr int kMidnight = 24 * 60 - kStart;  // minutes from the start to the second day

enum Fault : uint8_t { kNone, kTime, kRst, kSerial, kLocator, kMissing, kFaultCount };

struct Qso {
  int a, b;    // stations; b < 0: a station without a log (index -b - 1)
  int minute;  // minutes since the start of the contest, 0 .. 1439
  bool cw;
  Fault fault;    // applied to a's side
  int serial[2];  // each side's own serial number, filled later
};

struct Side {
  int qso;
  int which;  // 0: station a, 1: station b
};

std::string Date(const CalendarDate& d) {
  return ZeroPad(std::to_string(d.year % 100), 2) + ZeroPad(std::to_string(d.month), 2) +
         ZeroPad(std::to_string(d.day), 2);
}

// The call as a tired operator might log it: one slip, never the call itself nor the logger's.
std::string Slip(const std::string& call, const std::string& logger, std::mt19937& rng) {
  const auto letter = [&] { return static_cast<char>('A' + rng() % 26); };
  for (;;) {
    std::string s = call;
    const size_t at = rng() % call.size();
    switch (rng() % 5) {
      case 0:  // changed, a digit for a digit and a letter for a letter
        s[at] = call[at] >= '0' && call[at] <= '9' ? static_cast<char>('0' + rng() % 10) : letter();
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(rng() % (call.size() + 1)), letter());
        break;
      case 2:
        s.erase(at, 1);
        break;
      case 3:
        if (at + 1 < s.size()) std::swap(s[at], s[at + 1]);
        break;
      default:
        s += "/P";
    }
    if (s != call && s != logger && s.size() >= 3) return s;
  }
}

// A call mistyped once into a log's own header: a character changed (a digit for a digit, a letter
// for a letter), dropped, or two neighbours swapped.
std::string OneEdit(const std::string& call, std::mt19937& rng) {
  for (;;) {
    std::string s = call;
    const size_t at = rng() % call.size();
    switch (rng() % 3) {
      case 0:
        s[at] = call[at] >= '0' && call[at] <= '9' ? static_cast<char>('0' + rng() % 10)
                                                   : static_cast<char>('A' + rng() % 26);
        break;
      case 1:
        s.erase(at, 1);
        break;
      default:
        if (at + 1 < s.size()) std::swap(s[at], s[at + 1]);
    }
    if (s != call && s.size() >= 3) return s;
  }
}

// Faults of a whole log, then the stations that only look faulty: the truth file's order.
enum StationKind : int8_t {
  kNoKind = -1,
  kHeaderLocator,
  kHeaderCall,
  kSerialOffset,
  kSentReport,
  kDateNotAdvanced,
  kClockJump,
  kClockDrift,
  kMoved,
  kPortableTwin,
  kStationKinds
};
static_assert(kFindingKinds[kClockDrift] == FindingKind::ClockDrift &&
              std::size(kFindingKinds) == kMoved);

const char* StationKindText(int kind) {
  return kind < kMoved    ? FindingKindText(kFindingKinds[kind])
         : kind == kMoved ? "moved"
                          : "portable_twin";
}

// What a station's own log and its partners' logs write otherwise than the band's truth.
struct Plan {
  int kind = kNoKind;
  std::string call;     // in its header, when not SenderCall()
  std::string logged;   // by its partners, when not SenderCall()
  std::string locator;  // in its header, when not its own
  int shift = 0;      // of the sent serial numbers; of the clock after its jump, or at the last QSO
  int from = 0;       // the jump's first QSO (position in the log); the move's first minute
  std::string moved;  // the locator partners log from the move on
  std::string suggested, file;
  int partners = 0;
};

// The stations of each kind, drawn from a stream of their own so that the rest of the band stays
// as it is. Sides must be in time order. Busts of a renamed station's call become busts of its new
// call.
std::vector<Plan> PlanStations(const Options& opt, const std::vector<Qso>& qsos,
                               const std::vector<std::vector<Side>>& sides,
                               const std::vector<std::string>& locators, long long silent,
                               std::unordered_map<int, std::string>& busted,
                               const std::string& day2) {
  const int n = static_cast<int>(sides.size());
  std::vector<Plan> plans(static_cast<size_t>(n));
  if (opt.stationFaults <= 0) return plans;
  std::mt19937 draw(opt.seed ^ 0x2c9e4f1du);
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[draw() % i]);
  std::vector<bool> used(static_cast<size_t>(n));

  const auto minute = [&](const Side& x) { return qsos[static_cast<size_t>(x.qso)].minute; };
  const auto other = [&](const Side& x) {
    const Qso& q = qsos[static_cast<size_t>(x.qso)];
    return x.which == 0 ? q.b : q.a;
  };
  const auto eligible = [&](int kind, int i) {
    const auto& mine = sides[static_cast<size_t>(i)];
    switch (kind) {
      case kDateNotAdvanced:
        return std::count_if(mine.begin(), mine.end(), [&](const Side& x) {
                 return other(x) >= 0 && minute(x) >= kMidnight;
               }) >= 3;
      case kClockJump:
      case kMoved:
        return mine.size() >= 4;
      case kClockDrift:
        return mine.size() >= 2 && minute(mine.back()) - minute(mine.front()) >= 60;
      default:
        return true;
    }
  };
  const auto pick = [&](int kind) {
    for (int i : order)
      if (!used[static_cast<size_t>(i)] && eligible(kind, i)) {
        used[static_cast<size_t>(i)] = true;
        return i;
      }
    throw std::runtime_error("too few logs fit " + std::string(StationKindText(kind)));
  };
  // Calls a mistyped header must not hit: a sender, a silent station, a bust.
  std::unordered_set<std::string> taken;
  for (int i = 0; i < n; ++i) taken.insert(SenderCall(i));
  for (long long i = 0; i < silent; ++i) taken.insert(SilentCall(i));
  for (const auto& [id, call] : busted) taken.insert(call);
  std::vector<int> twinOf(static_cast<size_t>(n), -1);

  for (int kind = 0; kind < kStationKinds; ++kind)
    for (int f = 0; f < opt.stationFaults; ++f) {
      const int i = pick(kind);
      Plan& p = plans[static_cast<size_t>(i)];
      const auto& mine = sides[static_cast<size_t>(i)];
      const std::string& own = locators[static_cast<size_t>(i)];
      const int sign = draw() % 2 == 0 ? 1 : -1;
      const int size = static_cast<int>(mine.size());
      // Somewhere between 30 % and 70 % of the log, never its first QSO.
      const auto point = [&] {
        return std::max(1, size * static_cast<int>(30 + draw() % 41) / 100);
      };
      p.kind = kind;
      p.file = SenderCall(i);
      switch (kind) {
        case kHeaderLocator:
          do p.locator = Locator(draw);
          while (p.locator.compare(0, 4, own, 0, 4) == 0);
          p.suggested = own;
          break;
        case kHeaderCall:
          do p.call = OneEdit(SenderCall(i), draw);
          while (!taken.insert(p.call).second);
          p.suggested = SenderCall(i);
          break;
        case kSerialOffset:  // numbered from 0 or from 2
          p.shift = sign;
          p.suggested = Signed(-sign);
          break;
        case kSentReport:
          p.suggested = "59";
          break;
        case kDateNotAdvanced:
          p.suggested = day2;
          break;
        case kClockJump:
          p.shift = sign * static_cast<int>(15 + draw() % 46);
          p.from = point();  // the suggestion is made as the line is written
          break;
        case kClockDrift: {
          p.shift = sign * static_cast<int>(12 + draw() % 19);
          char rate[32];
          std::snprintf(rate, sizeof rate, "%+.1f min/h",
                        p.shift * 60.0 / (minute(mine.back()) - minute(mine.front())));
          p.suggested = rate;
          break;
        }
        case kMoved: {
          p.from = minute(mine[static_cast<size_t>(point())]);
          p.moved = own;
          const char d = own[3];
          p.moved[3] = static_cast<char>(d == '0' ? '1' : d == '9' ? '8' : d + sign);
          p.suggested = p.moved;
          break;
        }
        default: {
          // Renamed after another sender with "/P" that no bust holds, preferably one it did
          // not work.
          const auto worked = [&](int c) {
            return std::any_of(mine.begin(), mine.end(),
                               [&](const Side& x) { return other(x) == c; });
          };
          int base = -1;
          for (int c : order) {
            if (used[static_cast<size_t>(c)] || taken.count(SenderCall(c) + "/P") > 0) continue;
            if (base < 0) base = c;
            if (!worked(c)) {
              base = c;
              break;
            }
          }
          if (base < 0) throw std::runtime_error("too few logs fit portable_twin");
          used[static_cast<size_t>(base)] = true;
          p.call = p.logged = SenderCall(base) + "/P";
          p.file = p.call;
          p.suggested = SenderCall(base);
          twinOf[static_cast<size_t>(i)] = base;
        }
      }
      std::replace(p.file.begin(), p.file.end(), '/', '_');
      p.file += ".EDI";
    }

  for (size_t id = 0; id < qsos.size(); ++id) {
    const Qso& q = qsos[id];
    if (q.b >= 0 && twinOf[static_cast<size_t>(q.b)] >= 0)
      if (const auto slip = busted.find(static_cast<int>(id)); slip != busted.end())
        slip->second = Slip(plans[static_cast<size_t>(q.b)].logged, SenderCall(q.a), draw);
  }
  // Distinct senders whose logs hold a QSO with each station.
  std::map<int, std::set<int>> partners;
  for (int i = 0; i < n; ++i)
    for (const Side& x : sides[static_cast<size_t>(i)])
      if (const int o = other(x); o >= 0 && plans[static_cast<size_t>(o)].kind != kNoKind)
        partners[o].insert(i);
  for (const auto& [i, who] : partners)
    plans[static_cast<size_t>(i)].partners = static_cast<int>(who.size());
  return plans;
}

}  // namespace

std::string SenderCall(int i) {
  return std::string(kPrefixes[static_cast<size_t>(i % 20)]) + Letters(i / 20, 3);
}

Result WriteBand(const Options& opt) {
  const BandInfo* band = nullptr;
  for (const BandInfo& b : BandTable())
    if (opt.band == b.label) band = &b;
  if (!band) throw std::runtime_error("unknown band: " + opt.band);
  if (opt.logs < 1 || opt.qsosPerLog < 0)
    throw std::runtime_error("logs must be at least 1, QSOs at least 0");
  if (opt.stationFaults < 0 || static_cast<long long>(opt.stationFaults) * 10 > opt.logs)
    throw std::runtime_error("too few logs for " + std::to_string(opt.stationFaults) +
                             " station faults of each kind (10 logs each)");

  std::mt19937 rng(opt.seed);
  const int n = opt.logs, m = opt.qsosPerLog;
  std::vector<std::string> locators(static_cast<size_t>(n));
  for (auto& l : locators) l = Locator(rng);

  // Station i works i+1 .. i+k (and is worked by i-k .. i-1): every pair once, 2k lines each.
  // Whatever is left of a log goes to stations without a log.
  const int silentWanted = m * opt.noLogPercent / 100;
  const int k = std::min((n - 1) / 2, (m - silentWanted) / 2);
  std::vector<Qso> qsos;
  qsos.reserve(static_cast<size_t>(n) * static_cast<size_t>(m));
  std::vector<std::vector<Side>> sides(static_cast<size_t>(n));
  auto add = [&](int a, int b) {
    Qso q{a, b, static_cast<int>(rng() % 1440), rng() % 5 == 0, kNone, {0, 0}};
    if (static_cast<int>(rng() % 100) < opt.errorPercent)
      q.fault = static_cast<Fault>(1 + rng() % (kFaultCount - 1));
    const int id = static_cast<int>(qsos.size());
    qsos.push_back(q);
    sides[static_cast<size_t>(a)].push_back({id, 0});
    // A QSO the other side never logged.
    if (b >= 0 && q.fault != kMissing) sides[static_cast<size_t>(b)].push_back({id, 1});
  };
  for (int i = 0; i < n; ++i)
    for (int d = 1; d <= k; ++d) add(i, (i + d) % n);
  long long silent = 0;
  for (int i = 0; i < n; ++i)
    while (static_cast<int>(sides[static_cast<size_t>(i)].size()) < m)
      add(i, static_cast<int>(-1 - silent++));

  std::unordered_map<int, std::string> busted;  // QSO -> the call its first station logged
  if (opt.bustedPercent > 0) {
    std::mt19937 slips(opt.seed ^ 0x5b1f3a7u);
    for (size_t id = 0; id < qsos.size(); ++id) {
      const Qso& q = qsos[id];
      if (q.b >= 0 && static_cast<int>(slips() % 100) < opt.bustedPercent)
        busted[static_cast<int>(id)] = Slip(SenderCall(q.b), SenderCall(q.a), slips);
    }
  }
  std::ofstream truth;
  if (!opt.truthFile.empty()) {
    truth.open(opt.truthFile, std::ios::binary | std::ios::trunc);
    if (!truth) throw std::runtime_error("cannot write " + opt.truthFile);
    truth << "logger,date,time,logged,true\n";
  }

  const std::string folder = opt.folder.empty() ? std::string() : JoinPath(opt.folder, "");
  Result result;
  result.bandFolder = folder + band->folder;
  std::filesystem::create_directories(result.bandFolder);

  const std::string day1 = Date(opt.firstDay);
  const auto next = std::chrono::sys_days{std::chrono::year{opt.firstDay.year} /
                                          opt.firstDay.month / opt.firstDay.day} +
                    std::chrono::days{1};
  const std::chrono::year_month_day ymd{next};
  const std::string day2 =
      Date({static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))});
  const std::string tdate = std::to_string(opt.firstDay.year) + day1.substr(2) + ";" +
                            std::to_string(static_cast<int>(ymd.year())) + day2.substr(2);

  std::string text;
  for (int i = 0; i < n; ++i) {
    auto& mine = sides[static_cast<size_t>(i)];
    // Log order is time order; serial numbers follow it.
    std::stable_sort(mine.begin(), mine.end(), [&](const Side& x, const Side& y) {
      return qsos[static_cast<size_t>(x.qso)].minute < qsos[static_cast<size_t>(y.qso)].minute;
    });
    for (size_t s = 0; s < mine.size(); ++s)
      qsos[static_cast<size_t>(mine[s].qso)].serial[mine[s].which] = static_cast<int>(s + 1);
  }
  std::vector<Plan> plans = PlanStations(opt, qsos, sides, locators, silent, busted, day2);
  const auto logged = [&](int i) {
    const Plan& p = plans[static_cast<size_t>(i)];
    return p.logged.empty() ? SenderCall(i) : p.logged;
  };
  for (int i = 0; i < n; ++i) {
    Plan& me = plans[static_cast<size_t>(i)];
    const std::string call = me.call.empty() ? SenderCall(i) : me.call;
    const auto& mine = sides[static_cast<size_t>(i)];
    const int first = mine.empty() ? 0 : qsos[static_cast<size_t>(mine.front().qso)].minute;
    const int span = mine.empty() ? 0 : qsos[static_cast<size_t>(mine.back().qso)].minute - first;
    text.clear();
    text += "[REG1TEST;1]\r\nTName=Corvane synthetic contest\r\nTDate=" + tdate +
            "\r\nPCall=" + call +
            "\r\nPWWLo=" + (me.locator.empty() ? locators[static_cast<size_t>(i)] : me.locator) +
            "\r\nPExch=\r\nPSect=" + kSections[static_cast<size_t>(i) % kSections.size()] +
            "\r\nPBand=" + band->caption + "\r\n[Remarks]\r\n[QSORecords;" +
            std::to_string(mine.size()) + "]\r\n";
    for (size_t at = 0; at < mine.size(); ++at) {
      const Side& s = mine[at];
      const Qso& q = qsos[static_cast<size_t>(s.qso)];
      const int other = s.which == 0 ? q.b : q.a;
      const bool faulty = s.which == 0 && q.fault != kNone;
      // Minutes since 00:00 of the first day, as the log's clock shows them.
      int minute = kStart + q.minute + (faulty && q.fault == kTime ? 11 : 0);
      if (me.kind == kClockJump && static_cast<int>(at) >= me.from) minute += me.shift;
      if (me.kind == kClockDrift && span > 0)
        minute += static_cast<int>(
            std::lround(static_cast<double>(me.shift) * (q.minute - first) / span));
      const std::string date = minute < 1440 || me.kind == kDateNotAdvanced ? day1 : day2;
      minute %= 1440;
      const std::string rst = q.cw ? "599" : "59";
      const std::string sentRst = me.kind != kSentReport ? rst : q.cw ? "579" : "57";
      std::string rcvdRst = rst;
      if (faulty && q.fault == kRst) rcvdRst = q.cw ? "579" : "57";
      int rcvdSerial = other >= 0 ? q.serial[1 - s.which] : 1 + static_cast<int>(rng() % 500);
      if (faulty && q.fault == kSerial) rcvdSerial += 10;
      std::string locator = other >= 0 ? locators[static_cast<size_t>(other)] : Locator(rng);
      if (other >= 0 && plans[static_cast<size_t>(other)].kind == kMoved &&
          q.minute >= plans[static_cast<size_t>(other)].from)
        locator = plans[static_cast<size_t>(other)].moved;
      if (faulty && q.fault == kLocator) locator[5] = locator[5] == 'A' ? 'B' : 'A';
      std::string otherCall = other >= 0 ? logged(other) : SilentCall(-1LL - other);
      const std::string time =
          ZeroPad(std::to_string(minute / 60), 2) + ZeroPad(std::to_string(minute % 60), 2);
      if (me.kind == kClockJump && static_cast<int>(at) == me.from)
        me.suggested = date + " " + time + " " + Signed(me.shift);
      if (s.which == 0) {
        if (const auto slip = busted.find(s.qso); slip != busted.end()) {
          if (truth.is_open())
            truth << call << "," << date << "," << time << "," << slip->second << "," << otherCall
                  << "\n";
          otherCall = slip->second;
        }
      }
      const int sentSerial = q.serial[s.which] + (me.kind == kSerialOffset ? me.shift : 0);
      text += date + ";" + time + ";" + otherCall + ";" + (q.cw ? "2" : "1") + ";" + sentRst + ";" +
              ZeroPad(std::to_string(sentSerial), 3) + ";" + rcvdRst + ";" +
              ZeroPad(std::to_string(rcvdSerial), 3) + ";;" + locator + ";1;;;;\r\n";
      ++result.qsoLines;
    }
    // A mistyped header leaves the file its true name.
    std::string name = me.kind == kHeaderCall ? SenderCall(i) : call;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = result.bandFolder + name + ".EDI";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  if (truth.is_open() && !truth.flush()) throw std::runtime_error("cannot write " + opt.truthFile);
  if (!opt.stationTruthFile.empty()) {
    std::ofstream out(opt.stationTruthFile, std::ios::binary | std::ios::trunc);
    out << "kind,callsign,file,suggested,partners\n";
    std::vector<int> written;
    for (int i = 0; i < n; ++i)
      if (plans[static_cast<size_t>(i)].kind != kNoKind) written.push_back(i);
    std::sort(written.begin(), written.end(), [&](int x, int y) {
      const Plan &a = plans[static_cast<size_t>(x)], &b = plans[static_cast<size_t>(y)];
      return a.kind != b.kind ? a.kind < b.kind : a.file < b.file;
    });
    for (int i : written) {
      const Plan& p = plans[static_cast<size_t>(i)];
      out << StationKindText(p.kind) << "," << (p.call.empty() ? SenderCall(i) : p.call) << ","
          << p.file << "," << p.suggested << "," << p.partners << "\n";
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + opt.stationTruthFile);
  }
  return result;
}

std::vector<std::vector<std::string>> ReadTruthRows(
    const std::string& path, const std::string& what,
    const std::function<bool(const std::vector<std::string>&)>& fits) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream parts(line);
    for (std::string part; std::getline(parts, part, ',');) f.push_back(part);
    if (!fits(f)) throw std::runtime_error("not a " + what + " line in " + path + ": " + line);
    rows.push_back(std::move(f));
  }
  return rows;
}

std::vector<Bust> ReadTruth(const std::string& path) {
  std::vector<Bust> out;
  for (const auto& f : ReadTruthRows(path, "truth", [](const auto& f) { return f.size() == 5; }))
    out.push_back({f[0], f[1], f[2], f[3], f[4]});
  return out;
}

}  // namespace corvane::gen
