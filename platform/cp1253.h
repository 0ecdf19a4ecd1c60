#pragma once

#include <string>
#include <string_view>

namespace corvane {

// UTF-8 to Windows-1253 (Greek); characters the code page lacks are dropped, ASCII is unchanged.
std::string Utf8ToCp1253(std::string_view utf8);
// Windows-1253 back to UTF-8, for the text twins of the documents.
std::string Cp1253ToUtf8(std::string_view cp1253);
// A value from a log quoted for a person: in double quotes, made UTF-8 as above, and cut after its
// first 60 bytes with "..." (a line of a log can be megabytes long).
std::string QuotedLogValue(std::string_view cp1253);

}  // namespace corvane
