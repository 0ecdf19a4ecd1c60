// Fixed user-facing texts are kept scrambled in the binary and made readable only when shown.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The value a character at position pos (from 1) is combined with by exclusive-or.
constexpr char16_t ScrambleKey(size_t pos) {
  return static_cast<char16_t>((0x4B1u + pos * 0x9Du + (pos * pos) * 7u) & 0xFFFFu);
}

template <size_t N>
constexpr std::array<char16_t, N - 1> Scrambled(const char16_t (&plain)[N]) {
  std::array<char16_t, N - 1> out{};
  for (size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<char16_t>(plain[i] ^ ScrambleKey(i + 1));
  return out;
}

// Combines each character with its position's key and keeps the low byte (a single-byte text).
std::string Unscramble(std::u16string_view scrambled);

template <size_t N>
std::string Unscramble(const std::array<char16_t, N>& scrambled) {
  return Unscramble(std::u16string_view(scrambled.data(), N));
}

}  // namespace corvane
