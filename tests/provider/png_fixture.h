// Test images: a noise PNG of a given size, written with zlib, as standard Base64.
// Big enough to exceed a provider's cap, so the adapters' image paths have real work.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnex_core::provider::testing {

inline void put_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  put_be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// An 8-bit RGB PNG of deterministic noise: incompressible, so any downscaled copy is
// smaller than the original and fitting has a reason to replace it.
inline std::string noise_png(uint32_t width, uint32_t height) {
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (3 * width + 1));
  uint32_t state = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (uint32_t x = 0; x < 3 * width; ++x) {
      state = state * 1664525u + 1013904223u;
      raw += static_cast<char>(state >> 24);
    }
  }
  uLongf size = compressBound(raw.size());
  std::vector<Bytef> packed(size);
  compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 1);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_be32(header, width);
  put_be32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), size));
  put_chunk(png, "IEND", "");
  return png;
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// A PNG whose long edge exceeds every provider's cap (3200 × 400), in Base64; made
// once per test run.
inline const std::string& oversized_png_base64() {
  static const std::string image = base64(noise_png(3200, 400));
  return image;
}

}  // namespace quarnex_core::provider::testing
