/*
 * Encodes integers, counts and strings into the byte string out_, big-endian with no padding.
 * put_string and put_optional_string write their byte lengths through put_count, so an oversized
 * string throws before any of its bytes are appended.
 */
#include "wire_writer.h"

#include <stdexcept>

#include "text/utf8.h"

namespace quarnex_ffi {

void WireWriter::put_i32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Emits the highest byte first: 258 becomes 00 00 01 02, and -1 becomes four 0xff bytes.
  for (int shift = 24; shift >= 0; shift -= 8) put_u8(static_cast<uint8_t>(u >> shift));
}

void WireWriter::put_u64(uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) put_u8(static_cast<uint8_t>(v >> shift));
}

void WireWriter::put_count(uint64_t count) {
  if (count > static_cast<uint64_t>(INT32_MAX)) {
    throw std::length_error("cannot serialise a length or count of " + std::to_string(count) + " (the limit is " +
                            std::to_string(INT32_MAX) + ")");
  }
  put_i32(static_cast<int32_t>(count));
}

void WireWriter::put_string(std::string_view text) {
  if (quarnex_core::text::is_valid_utf8(text)) {
    put_count(text.size());
    out_.append(text);
    return;
  }
  // The length prefix counts the bytes of the repaired text, which can differ from text.size().
  const std::string repaired = quarnex_core::text::to_valid_utf8(text, quarnex_core::text::Repair::kPerByte);
  put_count(repaired.size());
  out_.append(repaired);
}

void WireWriter::put_optional_string(const std::optional<std::string>& text) {
  if (!text) {
    put_u8(0);
    return;
  }
  put_u8(1);
  put_string(*text);
}

}  // namespace quarnex_ffi
