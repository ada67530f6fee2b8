// Fuzzes quarnex_ffi_compress through the C boundary, arguments and body alike.
// Input layout: byte 0 = length of the provider buffer (mod 16), byte 1 = length of
// the preset buffer (mod 32), then those bytes, then the body. Properties checked:
//   1. no crash, hang or leak, whatever the bytes (the sanitizers watch every buffer);
//   2. success returns a CompressOutput that decodes exactly, with nothing left over;
//      a declared error decodes to Compress or UnknownPreset; an unexpected failure
//      carries a message; a failed call returns the empty buffer;
//   3. the same call twice gives the same bytes (the boundary is deterministic).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quarnex.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint64_t be(size_t width) {
    need(width);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p_[pos_++];
    return v;
  }
  void boolean() {
    if (be(1) > 1) std::abort();
  }
  void string() {
    auto n = static_cast<int32_t>(be(4));
    if (n < 0) std::abort();
    need(static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
  }
  void optional_string() {
    uint64_t tag = be(1);
    if (tag > 1) std::abort();
    if (tag == 1) string();
  }
  bool done() const { return pos_ == n_; }

 private:
  void need(size_t k) {
    if (n_ - pos_ < k) std::abort();
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

void check_output(const QuarnexForeignBuffer& b) {
  Reader r(b.data, b.length);
  r.string();           // request_json
  r.string();           // provider
  r.optional_string();  // model
  r.string();           // tokenizer_label
  r.boolean();
  r.be(8), r.be(8), r.be(8);
  r.boolean();
  auto stages = static_cast<int32_t>(r.be(4));
  if (stages < 0) std::abort();
  for (int32_t i = 0; i < stages; ++i) {
    r.string();
    r.boolean();
    r.be(8), r.be(8);
    r.optional_string();
  }
  if (!r.done()) std::abort();
}

QuarnexForeignBuffer copy_in(const uint8_t* data, size_t n) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer b = quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes{static_cast<int32_t>(n), data}, &status);
  if (status.code != 0) std::abort();
  return b;
}

std::string take(QuarnexForeignBuffer b) {
  std::string out(reinterpret_cast<const char*>(b.data), b.length);
  QuarnexCallStatus status{};
  quarnex_ffi_buffer_free(b, &status);
  if (status.code != 0) std::abort();
  return out;
}

// One call; returns the code followed by the result or error bytes.
std::string call(const uint8_t* provider, size_t np, const uint8_t* preset, size_t ns, const uint8_t* body, size_t nb) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer out =
      quarnex_ffi_compress(copy_in(body, nb), copy_in(provider, np), copy_in(preset, ns), &status);
  if (status.code == 0) {
    check_output(out);
    return std::string(1, '0') + take(out);
  }
  if (out.data != nullptr || out.length != 0 || out.capacity != 0) std::abort();
  std::string error = take(status.error_buf);
  if (status.code == 1) {
    Reader r(reinterpret_cast<const uint8_t*>(error.data()), error.size());
    uint64_t variant = r.be(4);
    if (variant != 1 && variant != 2) std::abort();
    r.string();
    if (!r.done()) std::abort();
  } else if (status.code != 2 || error.empty()) {
    std::abort();
  }
  return std::to_string(status.code) + error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t np = data[0] % 16, ns = data[1] % 32;
  if (size - 2 < np + ns) return 0;
  const uint8_t* provider = data + 2;
  const uint8_t* preset = provider + np;
  const uint8_t* body = preset + ns;
  size_t nb = size - 2 - np - ns;
  std::string first = call(provider, np, preset, ns, body, nb);
  if (call(provider, np, preset, ns, body, nb) != first) std::abort();
  return 0;
}
