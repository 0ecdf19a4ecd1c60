/*
 * Holds the report's wording in Romanian and English and fills values into it. TextsOf picks one
 * of the two constant tables, and the report code takes its phrases from that table for a whole
 * letter. Phrases with a name in braces are patterns that go through Fill, which puts the caller's
 * value in place of the name. The two tables must therefore agree in more than meaning: a pattern
 * needs the same names in both, and the lists need the same order.
 */
#include "publish/entrant_texts.h"

#include <initializer_list>

namespace corvane {

namespace {

// The initializers must follow the order in which ReportTexts declares its fields, as C++ demands
// of designated ones. reasons and items are read by position, with the number of a LostReason or
// of a difference's item as the index: an entry moved here would put a wrong label on a QSO
// without any error. Several phrases stop without punctuation because the report adds the colon,
// and minutesApart has no brackets because the report adds those too.
const ReportTexts kRo = {
    .lang = "ro",
    .title = "Raportul stației {call}",
    .reportOf = "Raport de arbitraj",
    .contestDate = "Data concursului",
    .made = "Întocmit la",
    .runId = "Rularea",
    .preliminary = "Rezultate preliminare",
    .final = "Rezultate finale",
    .station = "Stația",
    .callsign = "Indicativ",
    .locator = "Locator",
    .sectionWritten = "Secțiunea declarată",
    .categoryRanked = "Categoria în clasament",
    .standings = "Clasamentul pe benzi",
    .band = "Banda",
    .place = "Locul",
    .points = "Puncte",
    .qsoLines = "QSO-uri",
    .confirmed = "Confirmate",
    .romanian = "Cu YO",
    .claimed = "Puncte declarate",
    .checked = "Puncte verificate",
    .errorRate = "Rata erorilor",
    .notRanked = "neclasat",
    .multiband = "Clasamentul multibandă",
    .category = "Categoria",
    .national = "Locul național",
    .world = "Locul mondial",
    .total = "Total",
    .notInMultiband = "Stația nu apare în clasamentul multibandă.",
    .bandHeading = "Banda {band} MHz",
    .noLost = "Toate QSO-urile au fost confirmate.",
    .lostHeading = "QSO-uri neconfirmate",
    .lostCount = "{count} QSO-uri nu au fost punctate.",
    .moreLost =
        "Încă {count} QSO-uri nu sunt arătate aici; lista erorilor {file} le cuprinde pe toate.",
    .reasons = {"Nu apare în logul corespondentului", "Indicativ greșit", "Locator diferit",
                "Raport diferit", "Număr de ordine diferit", "Mod de lucru diferit",
                "Oră sau dată diferită", "QSO dublu", "Corespondentul nu a trimis log",
                "QSO unic (nimeni altcineva nu a lucrat stația)"},
    .yourLine = "QSO-ul dumneavoastră",
    .otherLine = "Linia din logul lui {call}",
    .noLineNamesYou = "Nicio linie din logul lui {call} nu vă numește în 60 de minute.",
    .nearestLine = "Cea mai apropiată linie din logul lui {call} care vă numește",
    .minutesApart = "la {minutes} minute distanță",
    .sameMinute = "în același minut",
    .checkRemark = "Observația din lista erorilor",
    .noLogOthers = "{call} nu a trimis log; alte {count} loguri l-au lucrat.",
    .uniqueNoOther = "{call} nu a trimis log și niciun alt log nu îl are.",
    .doubleOf = "QSO deja punctat o dată, cu linia",
    .costOther = "Greșeala dumneavoastră de copiere l-a costat și pe {call} acest QSO",
    .item = "Element",
    .yours = "Logul dumneavoastră",
    .theirs = "Logul corespondentului",
    .items = {"Data și ora", "Mod de lucru", "Raport trimis", "Raport primit", "Număr trimis",
              "Număr primit", "Locatorul dumneavoastră", "Locatorul corespondentului"},
    .costOthersHeading = "QSO-uri pierdute de alte stații din cauza dumneavoastră",
    .costOthersCount = "Greșelile dumneavoastră de copiere au costat alte stații {count} QSO-uri.",
    .analysisHeading = "Constatările analizei",
    .page = "Pagina {page} din {pages}",
    .scoreStands = "Explicațiile de mai jos nu schimbă punctajul: el rămâne cel din clasamente.",
};

// The same fields as in kRo, with the same names in braces; only their place in the sentence may
// differ, as in "{band} MHz band" against "Banda {band} MHz". A name that the caller does not
// supply would be printed with its braces. The 60 minutes of noLineNamesYou are plain text in both
// tables, not a filled value, so a change of that span has to be made in both by hand.
const ReportTexts kEn = {
    .lang = "en",
    .title = "Report of {call}",
    .reportOf = "Adjudication report",
    .contestDate = "Contest date",
    .made = "Made",
    .runId = "Run",
    .preliminary = "Preliminary results",
    .final = "Final results",
    .station = "Station",
    .callsign = "Callsign",
    .locator = "Locator",
    .sectionWritten = "Section as written",
    .categoryRanked = "Category as ranked",
    .standings = "Standings by band",
    .band = "Band",
    .place = "Place",
    .points = "Points",
    .qsoLines = "QSOs",
    .confirmed = "Confirmed",
    .romanian = "With YO",
    .claimed = "Claimed points",
    .checked = "Checked points",
    .errorRate = "Error rate",
    .notRanked = "not ranked",
    .multiband = "Multi-band ranking",
    .category = "Category",
    .national = "National place",
    .world = "World place",
    .total = "Total",
    .notInMultiband = "The station is not in the multi-band ranking.",
    .bandHeading = "{band} MHz band",
    .noLost = "Every QSO was confirmed.",
    .lostHeading = "QSOs not counted",
    .lostCount = "{count} QSOs were not counted.",
    .moreLost = "{count} more QSOs are not shown here; the error list {file} holds every one.",
    .reasons = {"Not in the other station's log", "Busted call", "Locator differs",
                "Report differs", "Serial number differs", "Mode differs", "Time or date differs",
                "Double", "No log from the other station", "Unique (no other log has the station)"},
    .yourLine = "Your QSO",
    .otherLine = "The line of {call}'s log",
    .noLineNamesYou = "No line of {call}'s log names you within 60 minutes.",
    .nearestLine = "The nearest line of {call}'s log naming you",
    .minutesApart = "{minutes} minutes apart",
    .sameMinute = "at the same minute",
    .checkRemark = "The error list's remark",
    .noLogOthers = "{call} sent no log; {count} other logs worked it.",
    .uniqueNoOther = "{call} sent no log, and no other log has it.",
    .doubleOf = "Already counted once, with the line",
    .costOther = "Your copying error also cost {call} this QSO",
    .item = "Item",
    .yours = "Your log",
    .theirs = "The other log",
    .items = {"Date and time", "Mode", "Report sent", "Report received", "Serial sent",
              "Serial received", "Your locator", "The other's locator"},
    .costOthersHeading = "QSOs your errors cost other stations",
    .costOthersCount = "Your copying errors cost other stations {count} QSOs.",
    .analysisHeading = "Findings of the analysis",
    .page = "Page {page} of {pages}",
    .scoreStands = "The explanations below do not change the score: it stands as ranked.",
};

}  // namespace

// Any language but Romanian gets English. The reference is to a constant that lives as long as the
// program, so callers may keep it.
const ReportTexts& TextsOf(ReportLanguage language) {
  return language == ReportLanguage::Romanian ? kRo : kEn;
}

// Replaces each "{name}" by its value, wherever and however often it occurs; a name the pattern
// does not hold is passed over, and one without a value stays as it is. The pairs are worked
// through in the order given, so text put in for an earlier name is searched again for the later
// ones.
std::string Fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(pattern);
  for (const auto& [name, value] : values) {
    const std::string key = "{" + std::string(name) + "}";
    // The search goes on behind the inserted value, so a value that contains its own key cannot
    // make the loop endless. With count = "12", "{count} QSOs were not counted." has its key at 0;
    // its 7 characters become 2, and the next search starts at 2.
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
      out.replace(at, key.size(), value);
  }
  return out;
}

}  // namespace corvane
