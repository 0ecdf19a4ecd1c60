// The pass's one hash table: positions found by a 32-bit hash of their key. The table keeps no
// key text: the caller confirms a hash match against its own records, which hold the keys.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace corvane {

// Mixed in every bit, so that the low bits chosen as slots are as good as the high ones. Eight
// bytes at a time and inline: the keys are callsigns, a dozen bytes, hashed a few times per QSO.
inline uint32_t HashText(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 31;
  }
  if (n > 0) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ w) * 0x94d049bb133111ebULL;
    h ^= h >> 29;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<uint32_t>(h >> 32);
}

// A key made of two texts in order (the pair of callsigns of a QSO line).
inline uint32_t HashPair(std::string_view a, std::string_view b) {
  return HashText(a) * 0x9e3779b9u ^ HashText(b);
}

class HashSlots {
 public:
  // Room for this many entries before the first growth.
  explicit HashSlots(size_t expected = 4) {
    size_t size = 8;
    while (size < 2 * expected) size *= 2;
    slots_.assign(size, Slot{});
  }

  // The value of the first entry with this hash that same(value) confirms; -1 when none does.
  template <typename Same>
  int32_t Find(uint32_t hash, Same&& same) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at].value >= 0; at = (at + 1) & mask)
      if (slots_[at].hash == hash && same(slots_[at].value)) return slots_[at].value;
    return -1;
  }

  // Adds an entry; the caller has made sure that its key is not there yet. value >= 0.
  void Insert(uint32_t hash, int32_t value) {
    Place(slots_, hash, value);
    if (++used_ * 2 > slots_.size()) Grow();
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t value = -1;  // -1: free
  };
  static void Place(std::vector<Slot>& slots, uint32_t hash, int32_t value) {
    const size_t mask = slots.size() - 1;
    size_t at = hash & mask;
    while (slots[at].value >= 0) at = (at + 1) & mask;
    slots[at] = {hash, value};
  }
  void Grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    for (const Slot& s : slots_)
      if (s.value >= 0) Place(bigger, s.hash, s.value);
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace corvane
