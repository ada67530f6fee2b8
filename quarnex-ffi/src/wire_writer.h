// Writes values of the boundary's serialisation format (big-endian, no padding) into a
// growing byte string. Lengths and counts above INT32_MAX cannot be written and throw
// std::length_error (an internal abort, reported as code 2). Strings that are not valid
// UTF-8 are written with each malformed sequence replaced by U+FFFD, so readers can
// always decode them. Not thread-safe per object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnex_ffi {

class WireWriter {
 public:
  void put_u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void put_bool(bool v) { put_u8(v ? 1 : 0); }
  void put_i32(int32_t v);
  void put_u64(uint64_t v);
  // Item count of a list, or a length; throws above INT32_MAX.
  void put_count(uint64_t count);
  void put_string(std::string_view text);
  void put_optional_string(const std::optional<std::string>& text);

  const std::string& bytes() const& { return out_; }
  std::string bytes() && { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace quarnex_ffi
