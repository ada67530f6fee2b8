/*
 * Implements the cursor reads. Each read first calls need to confirm that enough bytes remain, so
 * a short span yields an error instead of an out-of-range read. The cursor pos_ moves only after
 * that check passes.
 */
#include "wire_reader.h"

#include "text/utf8.h"

namespace quarnex_ffi {

using quarnex_core::Error;
using quarnex_core::Ok;
using quarnex_core::Result;
using quarnex_core::Status;

Status WireReader::need(size_t count) const {
  if (remaining() < count) {
    return Error("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " +
                 std::to_string(count) + ")");
  }
  return Ok{};
}

Result<uint8_t> WireReader::read_u8() {
  QUARNEX_TRY(need(1));
  return bytes_[pos_++];
}

Result<int32_t> WireReader::read_i32() {
  QUARNEX_TRY(need(4));
  uint32_t v = 0;
  // The value is assembled big-endian, so bytes 00 00 00 02 give 2. Building it in an unsigned
  // value avoids shifting a signed one, and the final cast turns FF FF FF FF into -1.
  for (int i = 0; i < 4; ++i) v = (v << 8) | bytes_[pos_++];
  return static_cast<int32_t>(v);
}

Result<bool> WireReader::read_option_tag() {
  Result<uint8_t> tag = read_u8();
  QUARNEX_TRY(tag);
  if (*tag == 0) return false;
  if (*tag == 1) return true;
  return Error("unexpected tag byte for Option");
}

Result<std::string> WireReader::read_string() {
  Result<int32_t> length = read_i32();
  QUARNEX_TRY(length);
  if (*length < 0) {
    return Error("invalid string length " + std::to_string(*length) + ": a length must not be negative");
  }
  size_t n = static_cast<size_t>(*length);
  QUARNEX_TRY(need(n));
  std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  // Locate the first malformed sequence so the message says where it is.
  for (size_t i = 0; i < n;) {
    // A step of 0 marks a malformed sequence at offset i, and its position goes into the message.
    size_t step = quarnex_core::text::sequence_length(text.data() + i, text.data() + n);
    if (step == 0) {
      return Error("invalid UTF-8 in string at byte " + std::to_string(i) + " of " + std::to_string(n));
    }
    i += step;
  }
  // The string bytes are consumed only after the whole string passes the UTF-8 check.
  pos_ += n;
  return std::string(text);
}

Status WireReader::finish() const {
  if (remaining() != 0) {
    return Error("junk data left in buffer after lifting (count: " + std::to_string(remaining()) + ")");
  }
  return Ok{};
}

}  // namespace quarnex_ffi
