// EDI logs as logging programs write them: header keys, then the QSO lines, every line ended by
// CR LF.
#pragma once

#include <string>
#include <vector>

namespace corvane::testing {

// The fields of a QSO line, in the order the line holds them. The defaults make two logs that
// name each other agree: same report and serial number both ways, on the contest's first day.
// Every member has an initializer, so that a designated initializer may leave any of them out.
struct QsoFields {
  std::string date = "230506";
  std::string time = "1500";
  std::string call{};
  std::string mode = "1";
  std::string sentRst = "59";
  std::string sentNr = "001";
  std::string rcvdRst = "59";
  std::string rcvdNr = "001";
  std::string exchange{};
  std::string locator{};
  std::string points = "1";
  std::string newExchange{};
  std::string newLocator{};
  std::string newDxcc{};
  std::string dupe{};
};

// The fifteen fields joined by ";", without a line end.
std::string QsoLine(const QsoFields& qso);

struct LogHeader {
  std::string call{};
  std::string locator{};
  std::string section{};
  std::string contestName{};   // a "TName=" line in front of the station keys, when given
  bool mixedCaseKeys = false;  // "PCall", "PWWLo", "PSect", as some logging programs write them
  std::string band{};          // a "PBand=" line after the section, when given
};

// "[REG1TEST;1]", the header, "[QSORecords;n]" and the n QSO lines.
std::string EdiLog(const LogHeader& header, const std::vector<std::string>& qsoLines);

}  // namespace corvane::testing
