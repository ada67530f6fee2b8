// Reads values of the boundary's serialisation format (big-endian, no padding) from a
// byte span, with the exact failure descriptions bindings expect. Reads never go past
// the end of the span. A reader is a cursor over borrowed bytes; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error.h"

namespace quarnex_ffi {

class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  quarnex_core::Result<uint8_t> read_u8();
  quarnex_core::Result<int32_t> read_i32();
  // Tag byte of an optional value: true when a value follows.
  quarnex_core::Result<bool> read_option_tag();
  // A length-prefixed string that must be valid UTF-8.
  quarnex_core::Result<std::string> read_string();
  // Fails when bytes are left over after the value was read.
  quarnex_core::Status finish() const;

  size_t remaining() const { return bytes_.size() - pos_; }

 private:
  quarnex_core::Status need(size_t count) const;

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace quarnex_ffi
