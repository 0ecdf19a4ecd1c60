#include "bench/gen/gen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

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
  for (int i = 0; i < n; ++i) {
    const std::string call = SenderCall(i);
    const auto& mine = sides[static_cast<size_t>(i)];
    text.clear();
    text += "[REG1TEST;1]\r\nTName=Corvane synthetic contest\r\nTDate=" + tdate +
            "\r\nPCall=" + call + "\r\nPWWLo=" + locators[static_cast<size_t>(i)] +
            "\r\nPExch=\r\nPSect=" + kSections[static_cast<size_t>(i) % kSections.size()] +
            "\r\nPBand=" + band->caption + "\r\n[Remarks]\r\n[QSORecords;" +
            std::to_string(mine.size()) + "]\r\n";
    for (const Side& s : mine) {
      const Qso& q = qsos[static_cast<size_t>(s.qso)];
      const int other = s.which == 0 ? q.b : q.a;
      const bool faulty = s.which == 0 && q.fault != kNone;
      int minute = q.minute + (faulty && q.fault == kTime ? 11 : 0);
      const std::string date = minute + 840 < 1440 ? day1 : day2;
      minute = (minute + 840) % 1440;
      const std::string rst = q.cw ? "599" : "59";
      std::string rcvdRst = rst;
      if (faulty && q.fault == kRst) rcvdRst = q.cw ? "579" : "57";
      int rcvdSerial = other >= 0 ? q.serial[1 - s.which] : 1 + static_cast<int>(rng() % 500);
      if (faulty && q.fault == kSerial) rcvdSerial += 10;
      std::string locator = other >= 0 ? locators[static_cast<size_t>(other)] : Locator(rng);
      if (faulty && q.fault == kLocator) locator[5] = locator[5] == 'A' ? 'B' : 'A';
      std::string otherCall = other >= 0 ? SenderCall(other) : SilentCall(-1LL - other);
      const std::string time =
          ZeroPad(std::to_string(minute / 60), 2) + ZeroPad(std::to_string(minute % 60), 2);
      if (s.which == 0) {
        if (const auto slip = busted.find(s.qso); slip != busted.end()) {
          if (truth.is_open())
            truth << call << "," << date << "," << time << "," << slip->second << "," << otherCall
                  << "\n";
          otherCall = slip->second;
        }
      }
      text += date + ";" + time + ";" + otherCall + ";" + (q.cw ? "2" : "1") + ";" + rst + ";" +
              ZeroPad(std::to_string(q.serial[s.which]), 3) + ";" + rcvdRst + ";" +
              ZeroPad(std::to_string(rcvdSerial), 3) + ";;" + locator + ";1;;;;\r\n";
      ++result.qsoLines;
    }
    std::string name = call;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = result.bandFolder + name + ".EDI";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  if (truth.is_open() && !truth.flush()) throw std::runtime_error("cannot write " + opt.truthFile);
  return result;
}

std::vector<Bust> ReadTruth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Bust> out;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream parts(line);
    for (std::string part; std::getline(parts, part, ',');) f.push_back(part);
    if (f.size() != 5) throw std::runtime_error("not a truth line in " + path + ": " + line);
    out.push_back({f[0], f[1], f[2], f[3], f[4]});
  }
  return out;
}

}  // namespace corvane::gen
