// The e-mail address an entrant gives in its log, for sending it its report. Addresses stay in
// memory and in the committee's outbox: no published output carries one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The address a written value holds when it has the shape of one (trimmed; "<...>" and "mailto:"
// around it taken off): one "@", a local part of letters, digits and . ! # $ % & ' * + / = ? ^ _ `
// { | } ~ - (no dot at either end or twice in a row), a domain of two labels at least (letters,
// digits, "-" inside), the last of letters only; at most 254 bytes. Empty for anything else
// ("nil", "none", a blank inside, a letter outside ASCII).
std::string MailAddressIn(std::string_view written);

// The address one log gives: its first "RHBBS=" line of valid shape, otherwise the first
// "# EMAIL : ..." line above "[REG1TEST;1]" of valid shape (a mail program's note kept at the
// top); empty when neither has one.
std::string LogMailAddress(std::string_view bytes);

struct LogAddress {
  std::string call;     // the callsign in force at the log's end, as the load takes it
  std::string address;  // empty: the log gives none
  std::string band;     // "144" ... "24200"
  std::string file;     // the file's name in its band folder
};

// Every log of every band folder of the program folder, by band, then by file name. Files the load
// would not read (no regular file, larger than it reads) and logs without a callsign are left out.
// Throws std::runtime_error naming a folder that cannot be listed or a file that cannot be read.
std::vector<LogAddress> ReadLogAddresses(const std::string& programFolder);

}  // namespace corvane
