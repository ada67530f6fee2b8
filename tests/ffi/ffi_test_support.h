// Test-only helpers for the boundary tests: building argument buffers, reading the
// status, and an independent decoder of the wire format (written separately from the
// library's encoder so the two check each other).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnex.h"

namespace quarnex_ffi_test {

using Bytes = std::vector<uint8_t>;

// Builds boundary arguments and reads boundary results. make_buffer copies bytes into a
// library-owned buffer through quarnex_ffi_buffer_from_bytes, take copies a buffer out and frees
// it, and serialized_string and some_preset encode strings and optional presets in the wire
// format. Decoder reads that format back as big-endian integers, one-byte booleans,
// length-prefixed strings and tag-prefixed optionals, and decode_output reads a whole
// CompressOutput in field order. Any failure marks the current test through gtest.
inline QuarnexForeignBuffer make_buffer(const Bytes& bytes) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer b =
      quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes{static_cast<int32_t>(bytes.size()), bytes.data()}, &status);
  EXPECT_EQ(status.code, 0);
  return b;
}

inline QuarnexForeignBuffer make_buffer(const std::string& text) {
  return make_buffer(Bytes(text.begin(), text.end()));
}

// Copies a buffer's bytes and frees it.
inline std::string take(QuarnexForeignBuffer b) {
  // Only length bytes are copied; any capacity beyond them is ignored.
  std::string out(reinterpret_cast<const char*>(b.data), b.length);
  QuarnexCallStatus status{};
  quarnex_ffi_buffer_free(b, &status);
  EXPECT_EQ(status.code, 0);
  return out;
}

inline Bytes serialized_string(const std::string& s) {
  // Four-byte big-endian length then the raw bytes: "safe" becomes 0,0,0,4,'s','a','f','e'.
  uint32_t n = static_cast<uint32_t>(s.size());
  Bytes out{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
            static_cast<uint8_t>(n)};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

inline Bytes some_preset(const std::string& name) {
  // The leading 1 is the present tag of the optional preset; a lone 0 byte is the absent form.
  Bytes out{1};
  Bytes s = serialized_string(name);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Reads the wire format from a byte string; any misuse fails the current test.
class Decoder {
 public:
  explicit Decoder(std::string bytes) : bytes_(std::move(bytes)) {}
  uint8_t u8() {
    // On overrun it records a failure and returns 0 instead of reading out of range.
    if (pos_ >= bytes_.size()) return fail<uint8_t>();
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  bool boolean() {
    uint8_t b = u8();
    // Any byte other than 0 or 1 is flagged; pos_ - 1 is the offset of the byte just read.
    EXPECT_LE(b, 1) << "boolean byte at " << pos_ - 1;
    return b == 1;
  }
  int32_t i32() { return static_cast<int32_t>(be(4)); }
  uint64_t u64() { return be(8); }
  std::string string() {
    int32_t n = i32();
    // A negative length or one longer than the bytes left both count as overruns; comparing
    // against the remaining count keeps the check from overflowing.
    if (n < 0 || static_cast<size_t>(n) > bytes_.size() - pos_) return fail<std::string>();
    std::string s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  std::optional<std::string> optional_string() {
    uint8_t tag = u8();
    EXPECT_LE(tag, 1);
    if (tag == 0) return std::nullopt;
    return string();
  }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  uint64_t be(int n) {
    uint64_t v = 0;
    // Most significant byte first: 01 02 03 04 05 06 07 08 reads as 0x0102030405060708.
    for (int i = 0; i < n; ++i) v = (v << 8) | u8();
    return v;
  }
  template <typename T>
  T fail() {
    ADD_FAILURE() << "read past the end of a " << bytes_.size() << "-byte buffer";
    // Jumping to the end makes every later read fail too and at_end true, so decoding stops
    // producing data after the first overrun.
    pos_ = bytes_.size();
    return T{};
  }
  std::string bytes_;
  size_t pos_ = 0;
};

struct DecodedStage {
  std::string name;
  bool applied;
  uint64_t tokens_before, tokens_after;
  std::optional<std::string> note;
};

struct DecodedOutput {
  std::string request_json, provider;
  std::optional<std::string> model;
  std::string tokenizer_label;
  bool tokenizer_exact;
  uint64_t before, after, frozen;
  bool output_shaped;
  std::vector<DecodedStage> stages;
};

inline DecodedOutput decode_output(std::string bytes) {
  Decoder d(std::move(bytes));
  DecodedOutput o;
  o.request_json = d.string();
  o.provider = d.string();
  o.model = d.optional_string();
  o.tokenizer_label = d.string();
  o.tokenizer_exact = d.boolean();
  o.before = d.u64();
  o.after = d.u64();
  o.frozen = d.u64();
  o.output_shaped = d.boolean();
  int32_t count = d.i32();
  EXPECT_GE(count, 0);
  // Stops at the end of input, so a corrupt count cannot loop over billions of empty stages.
  for (int32_t i = 0; i < count && !d.at_end(); ++i) {
    DecodedStage s;
    s.name = d.string();
    s.applied = d.boolean();
    s.tokens_before = d.u64();
    s.tokens_after = d.u64();
    s.note = d.optional_string();
    o.stages.push_back(std::move(s));
  }
  EXPECT_TRUE(d.at_end()) << "bytes left after CompressOutput";
  return o;
}

}  // namespace quarnex_ffi_test
