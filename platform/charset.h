#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The character sets the header texts of a log arrive in.
enum class LogCharset { Auto, Utf8, Cp1250, Cp1251, Cp1253 };

// "auto", "utf-8", "cp1250"/"windows-1250", "cp1251"/"windows-1251", "cp1253"/"windows-1253", in
// any case; nullopt for anything else.
std::optional<LogCharset> ParseLogCharset(std::string_view name);
// "Auto", "UTF-8", "Windows-1250", "Windows-1251", "Windows-1253"; ParseLogCharset reads them back.
const char* LogCharsetName(LogCharset c);

// The character set the text of a log most likely is in, from sample bytes (e.g. the header texts
// of one log, joined) and the log's callsign. A leading UTF-8 BOM is ignored, then:
//  1. pure ASCII is UTF-8 (every answer decodes it the same);
//  2. well-formed UTF-8 with a multi-byte sequence is UTF-8;
//  3. otherwise Windows-1250, -1251 and -1253 are scored: a byte of 0x80 and up counts +1 when it
//     is a letter of the code page's alphabet (Latin with diacritics, Cyrillic, Greek), -1 when a
//     symbol, -3 when unassigned; two such letters side by side add 2 for Cyrillic and Greek, such
//     a letter beside an ASCII letter adds 1 for Latin and takes 2 for the others, and a small
//     letter followed by a capital takes 2. The highest score wins;
//  4. when the best scores tie, or none is above 0, the callsign's country decides (YO, HA, OM, OK,
//     S5, 9A, SP, E7, T9 and the like Windows-1250; LZ, R, UR-UZ, EU-EW, Z3 Windows-1251; SV-SZ, J4
//     Windows-1253; any other Windows-1250, the contest being Romanian). In a tie the callsign only
//     chooses among the best; when its code page is not one of them, the first of them in the
//     order above wins.
// Never returns Auto.
LogCharset DetectLogCharset(std::string_view sample, std::string_view callsign);

// The character set of a log from its header texts, as DetectLogCharset of them joined by spaces,
// but a text of `cutAt` bytes or more (one the reader cut short there) leaves out a UTF-8
// character cut at its end: a letter cut in two must not make a UTF-8 log read as Windows-1250.
LogCharset DetectHeaderCharset(const std::vector<std::string_view>& texts, size_t cutAt,
                               std::string_view callsign);

// Text of a log in UTF-8, always well-formed: a leading UTF-8 BOM dropped; Auto detects the
// character set from the text itself and the callsign. Read as UTF-8, a character cut short at
// the text's end (by the reader's cut, or a quotation's) is dropped; other ill-formed UTF-8, and
// bytes the code page leaves unassigned, become U+FFFD.
std::string LogTextToUtf8(std::string_view text, LogCharset charset,
                          std::string_view callsign = {});

}  // namespace corvane
