// Placeholder until the iconv conversion lands.
#include "platform/cp1253.h"

namespace corvane {

std::string Utf8ToCp1253(std::string_view utf8) { return std::string(utf8); }
std::string Cp1253ToUtf8(std::string_view cp1253) { return std::string(cp1253); }

}  // namespace corvane
