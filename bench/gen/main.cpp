// corvane-gen: writes a synthetic band folder of EDI logs.
#include <CLI/CLI.hpp>
#include <iostream>

#include "bench/gen/gen.h"

// Returns 0 after a written band and 1 when writing throws. Arguments that do not parse end the
// program with CLI11's own exit code, and a call for help ends it with 0.
int main(int argc, char** argv) {
  // Must be declared before the options: each is bound to a field here, and capture_default_str
  // copies the value the field holds at that moment into the help text.
  corvane::gen::Options opt;
  CLI::App app{"Writes a synthetic band folder of EDI logs (fixed seed)."};
  app.add_option("--folder", opt.folder,
                 "program folder; the band folder (e.g. Logs144/) is made inside it")
      ->required();
  app.add_option("--band", opt.band, "band label: 144, 432, 1296, 2300, 5700, 10300 or 24200")
      ->capture_default_str();
  // Range includes both ends, so 1 and 300000 pass, while 0 fails the parse and no band is
  // written.
  app.add_option("--logs", opt.logs, "number of logs")
      ->capture_default_str()
      ->check(CLI::Range(1, 300000));
  app.add_option("--qsos", opt.qsosPerLog, "QSO lines per log")
      ->capture_default_str()
      ->check(CLI::Range(0, 100000));
  app.add_option("--seed", opt.seed, "random seed")->capture_default_str();
  app.add_option("--no-log-percent", opt.noLogPercent,
                 "share of QSOs with stations that send no log")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  app.add_option("--error-percent", opt.errorPercent, "share of QSOs logged wrongly on one side")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  app.add_option("--busted-percent", opt.bustedPercent,
                 "share of QSOs between two senders in which the first busts the other's call")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  app.add_option("--truth", opt.truthFile,
                 "file to write each busted call to: logger,date,time,logged,true");
  // The upper limit matches that of --logs: 30000 stations at 10 logs each come to 300000.
  app.add_option("--station-faults", opt.stationFaults,
                 "senders with each fault of a whole log (header locator, header call, sent "
                 "serial offset, sent report, date not advanced, clock jump, clock drift), and as "
                 "many moved stations and portable twins; 10 logs each")
      ->capture_default_str()
      ->check(CLI::Range(0, 30000));
  app.add_option("--station-truth", opt.stationTruthFile,
                 "file to write those stations to: kind,callsign,file,suggested,partners");
  // The macro returns from main by itself on a parse error or a help request, so WriteBand runs
  // only with values that passed their checks.
  CLI11_PARSE(app, argc, argv);
  try {
    const auto r = corvane::gen::WriteBand(opt);
    std::cout << opt.logs << " logs, " << r.qsoLines << " QSO lines in " << r.bandFolder << "\n";
  } catch (const std::exception& e) {
    std::cerr << "corvane-gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
