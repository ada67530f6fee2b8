// libstdc++ hashes a string of length n with seed 0xc70f6907 as
//   h = seed ^ (n * M);  for each 8-byte word w: h = (h ^ D(w)) * M;  then final mixing
// where D(w) = mix(w * M) * M and mix(v) = v ^ (v >> 47). The final mixing is a
// bijection, so strings of one length collide exactly when the state after their
// words does. D is invertible (M is odd, mix is its own inverse), so for a random
// first word w1 the second word that brings the state to a fixed value Y is
// w2 = D⁻¹(((h0 ^ D(w1)) * M) ^ Y); it is kept when its eight bytes are all in the
// alphabet, about one try in 6,000. Any common suffix keeps the collision.
#include "support/colliding_keys.h"

#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <unordered_set>

namespace quarnex_test {
namespace {

constexpr uint64_t M = 0xc6a4a7935bd1e995ull;
constexpr uint64_t SEED = 0xc70f6907ull;

constexpr uint64_t inverse_of(uint64_t a) {
  uint64_t x = a;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
constexpr uint64_t M_INVERSE = inverse_of(M);
static_assert(M * M_INVERSE == 1);

uint64_t mix(uint64_t v) { return v ^ (v >> 47); }
uint64_t d(uint64_t w) { return mix(w * M) * M; }
uint64_t d_inverse(uint64_t y) { return mix(y * M_INVERSE) * M_INVERSE; }

// Printable, and nothing that JSON escapes or that makes a line look like a tag or
// like structured data.
bool in_alphabet(unsigned char c) {
  return c > ' ' && c < 0x7f && std::string_view("\"\\<>{}[]").find(static_cast<char>(c)) == std::string_view::npos;
}

struct Alphabet {
  unsigned char symbols[128];
  bool member[256] = {};
  unsigned size = 0;
  Alphabet() {
    for (unsigned c = 0; c < 256; ++c) {
      member[c] = in_alphabet(static_cast<unsigned char>(c));
      if (member[c]) symbols[size++] = static_cast<unsigned char>(c);
    }
  }
};
const Alphabet ALPHABET;

// The word whose bytes are the base-|alphabet| digits of n (eight of them).
uint64_t word_of(uint64_t n) {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) {
    w |= static_cast<uint64_t>(ALPHABET.symbols[n % ALPHABET.size]) << (8 * i);
    n /= ALPHABET.size;
  }
  return w;
}

uint64_t random_word(std::mt19937_64& rng) { return word_of(rng()); }

bool word_in_alphabet(uint64_t w) {
  for (int i = 0; i < 8; ++i) {
    if (!ALPHABET.member[(w >> (8 * i)) & 0xff]) return false;
  }
  return true;
}

std::string key_of(uint64_t w1, uint64_t w2, std::string_view suffix) {
  std::string key(16, '\0');
  std::memcpy(key.data(), &w1, 8);
  std::memcpy(key.data() + 8, &w2, 8);
  key += suffix;
  return key;
}

}  // namespace

std::vector<std::string> colliding_keys(size_t count, std::string_view suffix, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t h0 = SEED ^ ((16 + suffix.size()) * M);
  const uint64_t target = rng();
  std::vector<std::string> keys;
  keys.reserve(count);
  // The first words run through the alphabet's words like an odometer from a random
  // start, so they are distinct, and so are the keys.
  unsigned digits[8];
  uint64_t start = rng();
  for (unsigned& digit : digits) {
    digit = static_cast<unsigned>(start % ALPHABET.size);
    start /= ALPHABET.size;
  }
  uint64_t w1 = 0;
  for (int i = 0; i < 8; ++i) w1 |= static_cast<uint64_t>(ALPHABET.symbols[digits[i]]) << (8 * i);
  while (keys.size() < count) {
    const uint64_t w2 = d_inverse(((h0 ^ d(w1)) * M) ^ target);
    if (word_in_alphabet(w2)) keys.push_back(key_of(w1, w2, suffix));
    for (int i = 0; i < 8; ++i) {  // next first word
      digits[i] = digits[i] + 1 == ALPHABET.size ? 0 : digits[i] + 1;
      w1 = (w1 & ~(uint64_t{0xff} << (8 * i))) | static_cast<uint64_t>(ALPHABET.symbols[digits[i]]) << (8 * i);
      if (digits[i] != 0) break;
    }
  }
  return keys;
}

std::vector<std::string> random_keys(size_t count, std::string_view suffix, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::unordered_set<std::string> seen;
  std::vector<std::string> keys;
  keys.reserve(count);
  while (keys.size() < count) {
    std::string key = key_of(random_word(rng), random_word(rng), suffix);
    if (seen.insert(key).second) keys.push_back(std::move(key));
  }
  return keys;
}

bool share_std_hash(const std::vector<std::string>& keys) {
  if (keys.empty()) return true;
  const size_t first = std::hash<std::string_view>{}(keys.front());
  for (const std::string& key : keys) {
    if (std::hash<std::string_view>{}(key) != first) return false;
  }
  return true;
}

}  // namespace quarnex_test
