// Base64 codec: a 256-entry reverse table and four characters per step.
#include "media/base64.h"

#include <array>
#include <cstdint>

namespace quarnex_core::media {
namespace {

// The position of each character is its six-bit value; `make_reverse` inverts this mapping into
// the table the decoder reads.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t INVALID = 0xFF;

// Every byte that is not in the alphabet, including '=', maps to INVALID.
constexpr std::array<uint8_t, 256> make_reverse() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = INVALID;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(ALPHABET[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> REVERSE = make_reverse();

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  // Empty text passes every check and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // "ab==" gives a padding of 2 and "abc=" a padding of 1. Padding is only stripped from the end;
  // an '=' anywhere else reaches the table and is rejected.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // The length is a multiple of 4 and the padding is 0, 1 or 2, so the loop ends with 0, 3 or 2
  // characters pending.
  const size_t data_chars = text.size() - padding;
  uint32_t acc = 0;
  size_t pending = 0;
  for (size_t i = 0; i < data_chars; ++i) {
    const uint8_t v = REVERSE[static_cast<uint8_t>(text[i])];
    if (v == INVALID) return std::nullopt;  // also rejects '=' inside the text
    acc = (acc << 6) | v;
    if (++pending == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>((acc >> 8) & 0xFF));
      out.push_back(static_cast<char>(acc & 0xFF));
      acc = 0;
      pending = 0;
    }
  }
  // The remaining bits must be zero so that each byte string has exactly one accepted text,
  // keeping the decoder strict.
  if (pending == 2) {  // "xx==": one byte, the low 4 bits must be zero
    if (acc & 0x0F) return std::nullopt;
    out.push_back(static_cast<char>(acc >> 4));
  } else if (pending == 3) {  // "xxx=": two bytes, the low 2 bits must be zero
    if (acc & 0x03) return std::nullopt;
    // For "TWE=", acc is 19<<12 | 22<<6 | 4 = 79236. The low bits 79236 & 3 are 0, 79236 >> 10 is
    // 77 ('M') and (79236 >> 2) & 0xFF is 97 ('a'), giving "Ma".
    out.push_back(static_cast<char>(acc >> 10));
    out.push_back(static_cast<char>((acc >> 2) & 0xFF));
  } else if (pending != 0) {
    return std::nullopt;
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Each started group of 3 bytes becomes 4 characters, for example 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(ALPHABET[v >> 18]);
    out.push_back(ALPHABET[(v >> 12) & 63]);
    out.push_back(ALPHABET[(v >> 6) & 63]);
    out.push_back(ALPHABET[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte fills 8 of the 12 bits of two characters. "M" (77) becomes 'T' (19), then
  // 'Q' ((77<<4) & 63 = 16), then "==".
  if (rest == 1) {
    const uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    out.push_back(ALPHABET[v >> 18]);
    out.push_back(ALPHABET[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const uint32_t v =
        (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) | (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8);
    out.push_back(ALPHABET[v >> 18]);
    out.push_back(ALPHABET[(v >> 12) & 63]);
    out.push_back(ALPHABET[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace quarnex_core::media
