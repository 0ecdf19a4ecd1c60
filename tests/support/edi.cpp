/*
 * Builds EDI log text in memory from field values, QsoLine making one record and EdiLog wrapping
 * finished records in a header.
 */
#include "tests/support/edi.h"

#include <initializer_list>

namespace corvane::testing {

std::string QsoLine(const QsoFields& q) {
  std::string line;
  // The order of this list is the column order. Empty fields still get their ";", so defaults with
  // call "X" give "230506;1500;X;1;59;001;59;001;;;1;;;;".
  for (const std::string* f :
       {&q.date, &q.time, &q.call, &q.mode, &q.sentRst, &q.sentNr, &q.rcvdRst, &q.rcvdNr,
        &q.exchange, &q.locator, &q.points, &q.newExchange, &q.newLocator, &q.newDxcc})
    line += *f + ";";
  return line + q.dupe;
}

std::string EdiLog(const LogHeader& h, const std::vector<std::string>& qsoLines) {
  const bool mixed = h.mixedCaseKeys;
  std::string t = "[REG1TEST;1]\r\n";
  if (!h.contestName.empty()) t += "TName=" + h.contestName + "\r\n";
  t += (mixed ? "PCall=" : "PCALL=") + h.call + "\r\n";
  t += (mixed ? "PWWLo=" : "PWWLO=") + h.locator + "\r\n";
  t += (mixed ? "PSect=" : "PSECT=") + h.section + "\r\n";
  if (!h.band.empty()) t += (mixed ? "PBand=" : "PBAND=") + h.band + "\r\n";
  // The count comes from the vector, so it agrees with the lines that follow.
  t += "[QSORecords;" + std::to_string(qsoLines.size()) + "]\r\n";
  for (const std::string& l : qsoLines) t += l + "\r\n";
  return t;
}

}  // namespace corvane::testing
