// The exported C functions of the boundary: compress, the buffer functions, the
// contract version and the checksum. Each one runs inside `guarded`, so no exception
// reaches the host. Buffers handed in are taken over by OwnedBuffer, which releases
// them on every path, including failures and exceptions.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "call_outcome.h"
#include "compress_call.h"
#include "foreign_buffer.h"
#include "quarnex.h"

namespace quarnex_ffi {
namespace {

// The canonical declaration text the checksum is derived from (see quarnex.h).
constexpr std::string_view COMPRESS_DECLARATION =
    "quarnex_ffi::compress(input: string, provider: optional<Provider>, "
    "preset: optional<string>) -> CompressOutput throws QuarnexError";

constexpr uint16_t fnv1a_folded16(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

static_assert(fnv1a_folded16(COMPRESS_DECLARATION) == QUARNEX_FFI_CHECKSUM_COMPRESS,
              "the checksum in quarnex.h no longer matches the compress declaration");

CallOutcome shape_failure(std::string_view argument, const std::string& violation) {
  std::string message = "invalid buffer for '";
  message += argument;
  message += "': ";
  message += violation;
  return {QUARNEX_CALL_UNEXPECTED_ERROR, std::move(message)};
}

// The three buffers of a compress call are taken over on every path; a malformed one
// is reported before anything is decoded.
QuarnexForeignBuffer compress_export(QuarnexForeignBuffer input, QuarnexForeignBuffer provider,
                                     QuarnexForeignBuffer third, std::string_view third_name, QuarnexCallStatus* status,
                                     CallOutcome (*run)(std::string_view, std::span<const uint8_t>,
                                                        std::span<const uint8_t>)) {
  return guarded(status, empty_buffer(), [&] {
    OwnedBuffer body(input);
    OwnedBuffer provider_arg(provider);
    OwnedBuffer third_arg(third);
    CallOutcome outcome;
    if (body.violation()) {
      outcome = shape_failure("input", *body.violation());
    } else if (provider_arg.violation()) {
      outcome = shape_failure("provider", *provider_arg.violation());
    } else if (third_arg.violation()) {
      outcome = shape_failure(third_name, *third_arg.violation());
    } else {
      outcome = run(body.text(), provider_arg.bytes(), third_arg.bytes());
    }
    return finish_call(status, std::move(outcome));
  });
}

}  // namespace
}  // namespace quarnex_ffi

using quarnex_ffi::CallOutcome;
using quarnex_ffi::empty_buffer;
using quarnex_ffi::guarded;
using quarnex_ffi::OwnedBuffer;

extern "C" {

QuarnexForeignBuffer quarnex_ffi_compress(QuarnexForeignBuffer input, QuarnexForeignBuffer provider,
                                          QuarnexForeignBuffer preset, QuarnexCallStatus* status) {
  return quarnex_ffi::compress_export(input, provider, preset, "preset", status, quarnex_ffi::run_compress);
}

QuarnexForeignBuffer quarnex_ffi_compress_with_config(QuarnexForeignBuffer input, QuarnexForeignBuffer provider,
                                                      QuarnexForeignBuffer config, QuarnexCallStatus* status) {
  return quarnex_ffi::compress_export(input, provider, config, "config", status, quarnex_ffi::run_compress_with_config);
}

QuarnexForeignBuffer quarnex_ffi_buffer_alloc(uint64_t size, QuarnexCallStatus* status) {
  return guarded(status, empty_buffer(), [&] { return quarnex_ffi::allocate_buffer(size); });
}

QuarnexForeignBuffer quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes bytes, QuarnexCallStatus* status) {
  return guarded(status, empty_buffer(), [&] {
    if (bytes.length < 0) {
      throw std::length_error("cannot copy bytes of negative length " + std::to_string(bytes.length));
    }
    if (bytes.data == nullptr && bytes.length != 0) {
      return quarnex_ffi::finish_call(status, {QUARNEX_CALL_UNEXPECTED_ERROR, "null bytes had a non-zero length (" +
                                                                                  std::to_string(bytes.length) + ")"});
    }
    if (bytes.length == 0) return quarnex_ffi::allocate_buffer(0);
    return quarnex_ffi::buffer_from(std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.length));
  });
}

void quarnex_ffi_buffer_free(QuarnexForeignBuffer buffer, QuarnexCallStatus* status) {
  quarnex_ffi::guarded_void(status, [&] {
    OwnedBuffer owned(buffer);  // releases the bytes on return
    if (owned.violation()) {
      quarnex_ffi::set_failure(status, QUARNEX_CALL_UNEXPECTED_ERROR, "cannot free: " + *owned.violation());
    }
  });
}

QuarnexForeignBuffer quarnex_ffi_buffer_reserve(QuarnexForeignBuffer buffer, uint64_t additional,
                                                QuarnexCallStatus* status) {
  return guarded(status, empty_buffer(), [&] {
    OwnedBuffer owned(buffer);
    if (owned.violation()) {
      return quarnex_ffi::finish_call(status, {QUARNEX_CALL_UNEXPECTED_ERROR, "cannot reserve: " + *owned.violation()});
    }
    // On a throw `owned` still holds the bytes and releases them: the buffer was taken over.
    QuarnexForeignBuffer grown = quarnex_ffi::reserve_buffer(buffer, additional);
    owned.release();
    return grown;
  });
}

uint32_t quarnex_ffi_contract_version(void) { return QUARNEX_FFI_CONTRACT_VERSION; }

uint16_t quarnex_ffi_checksum_compress(void) { return QUARNEX_FFI_CHECKSUM_COMPRESS; }

}  // extern "C"
