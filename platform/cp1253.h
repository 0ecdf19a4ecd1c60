#pragma once

#include <string>
#include <string_view>

namespace corvane {

// UTF-8 to Windows-1253 (Greek); characters the code page lacks are dropped, ASCII is unchanged.
std::string Utf8ToCp1253(std::string_view utf8);
// The same for a title the committee wrote: a Latin letter with a mark the code page lacks (ă, ș,
// ț, é, ...) is printed as its base letter, any other letter it lacks as "?"; `changed` counts
// the letters not printed as written.
std::string TitleToCp1253(std::string_view utf8, int* changed);
// Windows-1253 back to UTF-8, for the text twins of the documents.
std::string Cp1253ToUtf8(std::string_view cp1253);
// True when every byte is below 0x80: the same text in every character set the logs use.
bool IsAscii(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// A name from the file system: kept when it is UTF-8 already, otherwise read as Windows-1253, as
// the log texts are.
std::string NameToUtf8(std::string_view name);
// A value from a log quoted for a person: in double quotes, made UTF-8 as above, and cut after its
// first 60 bytes with "..." (a line of a log can be megabytes long).
std::string QuotedLogValue(std::string_view cp1253);

}  // namespace corvane
