// quarnex/quarnex.hpp: the C++ interface of libquarnex.
//
//   #include <quarnex/quarnex.hpp>
//
//   quarnex::CompressOutput out = quarnex::compress(body_json, {.preset = "agent"});
//   send(out.request_json);
//   std::cout << out.input_tokens_before << " -> " << out.input_tokens_after << "\n";
//
//   quarnex::TokenCount n = quarnex::count_tokens("Hello, world!", "gpt-4o");  // 4, exact
//
// Header-only: every function calls the C interface of quarnex.h (the only symbols the
// shared object exports), so programs built with another compiler or standard library
// link against the same libquarnex.so. Failures throw quarnex::Error. Every function may
// be called from any thread at the same time; nothing is kept between calls.
#ifndef QUARNEX_QUARNEX_HPP_
#define QUARNEX_QUARNEX_HPP_

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnex.h"
#include "quarnex/version.h"

namespace quarnex {

enum class Provider { OpenAi = 1, Anthropic = 2, Google = 3 };

// What one compression stage did: applied is false when a gate undid it or it failed.
struct StageReport {
  std::string name;
  bool applied = false;
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  std::optional<std::string> note;
};

// The result of compressing one request body.
struct CompressOutput {
  std::string request_json;          // the compressed body, ready to send
  std::string provider;              // "openai", "anthropic" or "google"
  std::optional<std::string> model;  // the body's "model", when it is a string
  std::string tokenizer_label;
  bool tokenizer_exact = false;  // exact counts, or estimated
  uint64_t input_tokens_before = 0;
  uint64_t input_tokens_after = 0;
  uint64_t frozen_input_tokens = 0;  // tokens of the prompt-cache prefix left alone
  bool output_shaped = false;
  std::vector<StageReport> stages;  // in pipeline order
};

// How to compress. With neither a preset nor a configuration, QUARNEX_PRESET or the
// configuration file decides, as for the `quarnex` tool.
struct Options {
  std::optional<Provider> provider;   // absent: detected from the body
  std::optional<std::string> preset;  // "safe", "agent", "code", "rag", ... (see presets())
  std::optional<std::string> config;  // the configuration file's form: "toolout = true\n..."
};

class Error : public std::runtime_error {
 public:
  enum class Kind {
    Compress,       // the body is not JSON, its shape is not detected, a bad configuration
    UnknownPreset,  // Options::preset names no preset
    Internal,       // an unexpected failure inside the library
  };
  Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct TokenCount {
  uint64_t count = 0;
  bool exact = false;  // the model's real tokenizer, or an estimate
};

namespace detail {

// Big-endian reader of the buffer protocol's records.
class Reader {
 public:
  Reader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  uint64_t u64() { return take_be(8); }
  int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(take_be(4))); }
  bool boolean() { return byte() != 0; }
  std::string string() {
    const int32_t n = i32();
    if (n < 0 || static_cast<uint64_t>(n) > size_ - pos_) fail();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(n));
    pos_ += static_cast<uint64_t>(n);
    return s;
  }
  std::optional<std::string> optional_string() {
    if (byte() == 0) return std::nullopt;
    return string();
  }

 private:
  uint8_t byte() {
    if (pos_ >= size_) fail();
    return data_[pos_++];
  }
  uint64_t take_be(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | byte();
    return v;
  }
  [[noreturn]] static void fail() { throw Error(Error::Kind::Internal, "malformed result from libquarnex"); }

  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

// Frees a library buffer on scope exit.
struct OwnedBuffer {
  QuarnexForeignBuffer buffer;
  ~OwnedBuffer() {
    QuarnexCallStatus status{};
    quarnex_ffi_buffer_free(buffer, &status);
  }
};

inline void check_unexpected(QuarnexCallStatus& status) {
  if (status.code == QUARNEX_CALL_SUCCESS) return;
  OwnedBuffer error{status.error_buf};
  throw Error(Error::Kind::Internal,
              std::string(reinterpret_cast<const char*>(error.buffer.data), static_cast<size_t>(error.buffer.length)));
}

inline QuarnexForeignBuffer buffer_of(std::string_view bytes) {
  if (bytes.size() > INT32_MAX) throw Error(Error::Kind::Compress, "request body larger than 2 GiB");
  QuarnexCallStatus status{};
  QuarnexBorrowedBytes borrowed{static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())};
  QuarnexForeignBuffer buffer = quarnex_ffi_buffer_from_bytes(borrowed, &status);
  check_unexpected(status);
  return buffer;
}

inline std::string optional_string_bytes(const std::optional<std::string>& text) {
  if (!text) return std::string(1, '\0');
  const uint32_t n = static_cast<uint32_t>(text->size());
  std::string bytes{'\1', static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
  return bytes + *text;
}

inline std::string optional_provider_bytes(const std::optional<Provider>& provider) {
  if (!provider) return std::string(1, '\0');
  return std::string{'\1', '\0', '\0', '\0', static_cast<char>(static_cast<int>(*provider))};
}

inline CompressOutput decode_output(const QuarnexForeignBuffer& buffer) {
  Reader r(buffer.data, buffer.length);
  CompressOutput out;
  out.request_json = r.string();
  out.provider = r.string();
  out.model = r.optional_string();
  out.tokenizer_label = r.string();
  out.tokenizer_exact = r.boolean();
  out.input_tokens_before = r.u64();
  out.input_tokens_after = r.u64();
  out.frozen_input_tokens = r.u64();
  out.output_shaped = r.boolean();
  const int32_t count = r.i32();
  for (int32_t i = 0; i < count; ++i) {
    StageReport stage;
    stage.name = r.string();
    stage.applied = r.boolean();
    stage.tokens_before = r.u64();
    stage.tokens_after = r.u64();
    stage.note = r.optional_string();
    out.stages.push_back(std::move(stage));
  }
  return out;
}

[[noreturn]] inline void throw_declared(const QuarnexForeignBuffer& buffer) {
  Reader r(buffer.data, buffer.length);
  const int32_t variant = r.i32();
  std::string field = r.string();
  if (variant == 2) throw Error(Error::Kind::UnknownPreset, "unknown preset '" + field + "'");
  throw Error(Error::Kind::Compress, field);
}

}  // namespace detail

// Compresses one request body (JSON text). Throws Error.
inline CompressOutput compress(std::string_view body, const Options& options = {}) {
  if (options.preset && options.config) {
    throw Error(Error::Kind::Compress, "give a preset or a configuration, not both");
  }
  // Every buffer is handed over to the call, which releases it.
  QuarnexForeignBuffer input = detail::buffer_of(body);
  QuarnexForeignBuffer provider{}, third{};
  try {
    provider = detail::buffer_of(detail::optional_provider_bytes(options.provider));
    third = detail::buffer_of(detail::optional_string_bytes(options.config ? options.config : options.preset));
  } catch (...) {
    QuarnexCallStatus ignored{};
    quarnex_ffi_buffer_free(input, &ignored);
    quarnex_ffi_buffer_free(provider, &ignored);
    throw;
  }
  QuarnexCallStatus status{};
  detail::OwnedBuffer result{options.config ? quarnex_ffi_compress_with_config(input, provider, third, &status)
                                            : quarnex_ffi_compress(input, provider, third, &status)};
  if (status.code == QUARNEX_CALL_ERROR) {
    detail::OwnedBuffer error{status.error_buf};
    detail::throw_declared(error.buffer);
  }
  detail::check_unexpected(status);
  return detail::decode_output(result.buffer);
}

// The tokens of `text` for `model` (empty: none), with the counter compress would use.
inline TokenCount count_tokens(std::string_view text, const std::string& model = {},
                               std::optional<Provider> provider = std::nullopt) {
  static constexpr const char* NAMES[] = {"", "openai", "anthropic", "google"};
  TokenCount counted;
  int exact = 0;
  const int rc =
      quarnex_ffi_count_tokens(text.data(), text.size(), model.c_str(),
                               provider ? NAMES[static_cast<int>(*provider)] : nullptr, &counted.count, &exact);
  if (rc != QUARNEX_CALL_SUCCESS) throw Error(Error::Kind::Internal, "token counting failed");
  counted.exact = exact != 0;
  return counted;
}

// The preset names, in the order they are listed to users.
inline std::vector<std::string> presets() {
  std::vector<std::string> names;
  std::string_view all = quarnex_ffi_preset_names();
  while (!all.empty()) {
    const size_t comma = all.find(',');
    names.emplace_back(all.substr(0, comma));
    all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
  }
  return names;
}

// The version of the loaded library (QUARNEX_VERSION is the headers').
inline std::string version() { return quarnex_ffi_version(); }

}  // namespace quarnex

#endif  // QUARNEX_QUARNEX_HPP_
