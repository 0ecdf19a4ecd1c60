/*
 * Holds the site's fixed wording in two languages and picks one by its code. Each language is one
 * constant Words table, filled by position, with its advice function as the last entry. WordsFor
 * gives out a pointer to one of the tables, which live as long as the program, so a caller may
 * keep the pointer and must not free it. A caller then reads labels as fields and gets advice on a
 * warning by calling advice through the same table, so that both come in one language.
 */
#include "publish/site/words.h"

#include <string_view>

namespace corvane::site {

namespace {

// The kinds are compared as text, not as pointers, so a kind built at run time matches too; it
// must not be null, since its length is measured first. A kind with no case of its own, such as a
// newly added one, falls through to the general advice in the last line. The same kinds are listed
// in AdviceEn: a case added in one belongs in the other.
const char* AdviceRo(const char* kind) {
  const std::string_view k = kind;
  if (k == "contest_date")
    return "Verificați data concursului (--date): logurile dau altă primă zi; rulați din nou cu "
           "data "
           "corectă.";
  if (k == "second_log")
    return "Păstrați un singur log al stației pentru bandă (scoateți-l pe celălalt din dosarul "
           "benzii) și rulați din nou.";
  if (k == "missing_band_folder")
    return "Creați dosarul benzii cu logurile ei sau lăsați banda afară din rulare.";
  if (k == "partial_rankings")
    return "Rulați toate benzile împreună (--band all), ca clasamentele multi-bandă să le cuprindă "
           "pe toate.";
  if (k == "decision_unused")
    return "Verificați decizia: nu se potrivește cu nicio stație, log sau QSO.";
  return "Verificați avertismentul înainte de publicare.";
}

const char* AdviceEn(const char* kind) {
  const std::string_view k = kind;
  if (k == "contest_date")
    return "Check the contest date (--date): the logs give another first day; run again with the "
           "right date.";
  if (k == "second_log")
    return "Keep one log of the station for the band (take the other out of the band folder) and "
           "run again.";
  if (k == "missing_band_folder")
    return "Make the band folder with its logs, or leave the band out of the run.";
  if (k == "partial_rankings")
    return "Run every band together (--band all), so that the multi-band rankings hold them all.";
  if (k == "decision_unused") return "Check the decision: it matches no station, log or QSO.";
  return "Check the warning before you publish.";
}

// The strings are matched to the fields of Words by order alone. Two swapped strings still compile
// and put the wrong label on a page, so a new field needs its string at the same place in both
// tables. One string too few or too many does not compile, because the function at the end then
// meets a field of another type.
constexpr Words kRomanian{
    "ro",
    "Rezultate",
    "Concursul",
    "Benzi",
    "Banda",
    "Clasament național (multi-bandă)",
    "Clasament mondial (multi-bandă)",
    "Clasamente pe benzi",
    "Documente și date",
    "Loc",
    "Indicativ",
    "Puncte",
    "Total",
    "Linii QSO",
    "Confirmate",
    "YO",
    "Pe scurt",
    "QSO-uri",
    "verificabile (stația lucrată a trimis log)",
    "nu sunt în celălalt log",
    "aproape potrivite (un element copiat greșit)",
    "duble",
    "stația lucrată nu a trimis log",
    "unice (într-un singur log)",
    "Harta",
    "Harta stațiilor",
    "QSO-uri pe oră",
    "Ora (UTC)",
    "Distanțe",
    "Distanța (km)",
    "Cele mai lungi QSO-uri",
    "Lucrat",
    "Locator",
    "Data",
    "Ora",
    "Socoteala logului",
    "Analiza",
    "QSO-uri confirmate",
    "QSO-uri nepunctate",
    "Observație",
    "Stația",
    "Secțiunea",
    "Club",
    "Nume",
    "Stații",
    "din verificabile",
    "Prima zi",
    "Nicio stație",
    "Grafice",
    "Linii QSO ale acestui log lăsate afară din tabelele și harta paginii:",
    "Rapoartele de verificare le cuprind pe toate:",
    "Rezultate preliminare",
    "contestații până la",
    "Rezultate finale",
    "Pagină făcută la",
    "rularea",
    "Avertismente ale rulării",
    "Ce este de făcut:",
    "Modificări",
    "Modificări față de rularea",
    "Înainte",
    "Acum",
    "Locuri urcate",
    "Cauze",
    "neclasat",
    "Nicio stație nu și-a schimbat locul, punctele sau QSO-urile confirmate.",
    AdviceRo,
};

// Follows the same field order as kRomanian, entry for entry.
constexpr Words kEnglish{
    "en",
    "Results",
    "Contest",
    "Bands",
    "Band",
    "National ranking (multi-band)",
    "World ranking (multi-band)",
    "Band rankings",
    "Documents and data",
    "Place",
    "Callsign",
    "Points",
    "Total",
    "QSO lines",
    "Confirmed",
    "YO",
    "Summary",
    "QSOs",
    "checkable (the worked station sent a log)",
    "not in the other log",
    "near matches (an item copied wrong)",
    "doubles",
    "worked station sent no log",
    "uniques (in one log only)",
    "Map",
    "Map of the stations",
    "QSOs per hour",
    "Hour (UTC)",
    "Distances",
    "Distance (km)",
    "Longest QSOs",
    "Worked",
    "Locator",
    "Date",
    "Time",
    "Account of the log",
    "Analysis",
    "Confirmed QSOs",
    "QSOs not counted",
    "Remark",
    "Station",
    "Section",
    "Club",
    "Name",
    "Stations",
    "of checkable",
    "First day",
    "No stations",
    "Charts",
    "QSO lines of this log left out of this page's tables and map:",
    "The check reports hold every one:",
    "Preliminary results",
    "appeals until",
    "Final results",
    "Page made at",
    "run",
    "Warnings of the run",
    "What to do:",
    "Changes",
    "Changes since run",
    "Before",
    "Now",
    "Places up",
    "Causes",
    "not ranked",
    "No station changed its place, points or confirmed QSOs.",
    AdviceEn,
};

}  // namespace

// The match is exact: "RO" or an empty code gives null, which the caller must check before it
// reads a word.
const Words* WordsFor(std::string_view lang) {
  if (lang == "ro") return &kRomanian;
  if (lang == "en") return &kEnglish;
  return nullptr;
}

}  // namespace corvane::site
