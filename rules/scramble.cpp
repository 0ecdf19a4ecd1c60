/*
 * Restores a scrambled text by exclusive-or with the key of each position, counted from 1.
 */
#include "rules/scramble.h"

namespace corvane {

std::string Unscramble(std::u16string_view scrambled) {
  std::string out;
  out.reserve(scrambled.size());
  for (size_t i = 0; i < scrambled.size(); ++i)
    out.push_back(static_cast<char>((scrambled[i] ^ ScrambleKey(i + 1)) & 0xFF));
  return out;
}

}  // namespace corvane
