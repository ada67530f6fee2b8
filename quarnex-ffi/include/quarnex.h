/*
 * quarnex.h: the C interface of libquarnex.
 *
 * One operation, quarnex_ffi_compress, takes a request body for an LLM API (OpenAI,
 * Anthropic or Google JSON) and returns a smaller body with token counts and a report
 * per compression stage. Structured values travel in byte buffers (QuarnexForeignBuffer)
 * in one serialisation format; every integer is big-endian, with no padding:
 *
 *   boolean      1 byte, 0 or 1
 *   u64          8 bytes
 *   string       i32 byte length, then that many UTF-8 bytes
 *   optional     1 tag byte: 0 absent, 1 present and the value follows
 *   list         i32 item count, then the items
 *   enumeration  i32 variant number counted from 1 (then the fields for an error)
 *   record       the fields in declaration order
 *
 * Records:
 *   CompressOutput { string request_json; string provider; optional string model;
 *                    string tokenizer_label; bool tokenizer_exact;
 *                    u64 input_tokens_before; u64 input_tokens_after;
 *                    u64 frozen_input_tokens; bool output_shaped;
 *                    list<StageReport> stages; }
 *   StageReport    { string name; bool applied; u64 tokens_before; u64 tokens_after;
 *                    optional string note; }
 *   Provider       OpenAi = 1, Anthropic = 2, Google = 3
 *   QuarnexError   1 Compress { string detail; }  2 UnknownPreset { string name; }
 *
 * Ownership: every buffer the library returns (results, and the error buffer of a
 * QuarnexCallStatus) belongs to the caller, who releases it exactly once with
 * quarnex_ffi_buffer_free. Buffers passed to compress, buffer_free and buffer_reserve
 * are taken over by the library and must not be used afterwards.
 *
 * Errors: the caller zeroes the QuarnexCallStatus before each call; the library writes
 * it only on failure. Code 1 is the operation's declared error (a serialised
 * QuarnexError in error_buf); code 2 is an unexpected failure (bad argument buffer or
 * internal abort; error_buf holds the bare UTF-8 message). On failure the returned
 * buffer is empty (capacity 0, length 0, null data).
 *
 * Threads: every function may be called from any thread at the same time; calls are
 * synchronous and the library keeps no state between them.
 */
#ifndef QUARNEX_H_
#define QUARNEX_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUARNEX_FFI_BUILDING)
#define QUARNEX_FFI_EXPORT __attribute__((visibility("default")))
#else
#define QUARNEX_FFI_EXPORT
#endif

/* Version of the calling contract; bindings refuse to load on a mismatch. */
#define QUARNEX_FFI_CONTRACT_VERSION 30u

/*
 * Signature of the compress declaration. It is the 64-bit FNV-1a hash (offset basis
 * 0xcbf29ce484222325, prime 0x100000001b3) of the canonical declaration text
 *
 *   quarnex_ffi::compress(input: string, provider: optional<Provider>,
 *   preset: optional<string>) -> CompressOutput throws QuarnexError
 *
 * (one line, single spaces exactly as written here, no trailing newline), folded to 16
 * bits by XOR of its four 16-bit lanes. The library checks the number against the
 * text at compile time.
 */
#define QUARNEX_FFI_CHECKSUM_COMPRESS 41868u

/* Provider numbers on the wire. */
#define QUARNEX_PROVIDER_OPENAI 1
#define QUARNEX_PROVIDER_ANTHROPIC 2
#define QUARNEX_PROVIDER_GOOGLE 3

/* Call status codes. */
#define QUARNEX_CALL_SUCCESS 0
#define QUARNEX_CALL_ERROR 1
#define QUARNEX_CALL_UNEXPECTED_ERROR 2

/* Bytes owned by the library, lent to the caller or handed back. data may be null
 * only when capacity and length are both 0; length never exceeds capacity. */
typedef struct QuarnexForeignBuffer {
  uint64_t capacity;
  uint64_t length;
  uint8_t* data;
} QuarnexForeignBuffer;

/* Bytes owned by the caller, copied by quarnex_ffi_buffer_from_bytes. */
typedef struct QuarnexBorrowedBytes {
  int32_t length;
  const uint8_t* data;
} QuarnexBorrowedBytes;

typedef struct QuarnexCallStatus {
  int8_t code;
  QuarnexForeignBuffer error_buf;
} QuarnexCallStatus;

/* Compresses one request body.
 *   input:    the body as UTF-8 JSON text (raw bytes, no length prefix); taken over.
 *   provider: a serialised optional Provider; [0] lets the engine detect the shape.
 *   preset:   a serialised optional string naming a workload preset ("safe",
 *             "aggressive", "agent", "code", "rag", ...; letter case ignored); [0]
 *             takes the configuration from QUARNEX_PRESET or the configuration file.
 * Returns a serialised CompressOutput. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_compress(QuarnexForeignBuffer input,
                                                             QuarnexForeignBuffer provider,
                                                             QuarnexForeignBuffer preset,
                                                             QuarnexCallStatus* status);

/* A zero-filled buffer of `size` bytes (capacity = length = size). Size 0 gives a
 * non-null data pointer that must not be read. Sizes above 2^31 - 1 fail (code 2). */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_alloc(uint64_t size,
                                                                 QuarnexCallStatus* status);
/* A copy of the caller's bytes. A negative length, or null data with a non-zero
 * length, fails with code 2. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes bytes,
                                                                      QuarnexCallStatus* status);
/* Releases a buffer. A buffer of malformed shape fails with code 2 and is not touched. */
QUARNEX_FFI_EXPORT void quarnex_ffi_buffer_free(QuarnexForeignBuffer buffer,
                                                QuarnexCallStatus* status);
/* The same bytes and length with capacity >= length + additional. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_reserve(QuarnexForeignBuffer buffer,
                                                                   uint64_t additional,
                                                                   QuarnexCallStatus* status);

QUARNEX_FFI_EXPORT uint32_t quarnex_ffi_contract_version(void);
QUARNEX_FFI_EXPORT uint16_t quarnex_ffi_checksum_compress(void);

/* The interface description for binding generators: a static, NUL-terminated JSON text
 * (namespace, function, records, enumeration and error with their documentation).
 * Owned by the library; never freed. */
QUARNEX_FFI_EXPORT const char* quarnex_ffi_interface_description(void);

/*
 * Asynchronous-call family, exported so that bindings generated for the general
 * protocol can load the library. This library exports no asynchronous operation and
 * never issues a handle: every function is a no-op; complete returns the zero value
 * (an empty buffer for the buffer kind) and leaves the status untouched.
 */
typedef void (*QuarnexFutureContinuation)(uint64_t callback_data, int8_t poll_result);

#define QUARNEX_FFI_DECLARE_FUTURE(kind, type)                                              \
  QUARNEX_FFI_EXPORT void quarnex_ffi_future_poll_##kind(                                  \
      uint64_t handle, QuarnexFutureContinuation continuation, uint64_t callback_data);     \
  QUARNEX_FFI_EXPORT void quarnex_ffi_future_cancel_##kind(uint64_t handle);               \
  QUARNEX_FFI_EXPORT type quarnex_ffi_future_complete_##kind(uint64_t handle,              \
                                                             QuarnexCallStatus* status);   \
  QUARNEX_FFI_EXPORT void quarnex_ffi_future_free_##kind(uint64_t handle);

QUARNEX_FFI_DECLARE_FUTURE(u8, uint8_t)
QUARNEX_FFI_DECLARE_FUTURE(i8, int8_t)
QUARNEX_FFI_DECLARE_FUTURE(u16, uint16_t)
QUARNEX_FFI_DECLARE_FUTURE(i16, int16_t)
QUARNEX_FFI_DECLARE_FUTURE(u32, uint32_t)
QUARNEX_FFI_DECLARE_FUTURE(i32, int32_t)
QUARNEX_FFI_DECLARE_FUTURE(u64, uint64_t)
QUARNEX_FFI_DECLARE_FUTURE(i64, int64_t)
QUARNEX_FFI_DECLARE_FUTURE(f32, float)
QUARNEX_FFI_DECLARE_FUTURE(f64, double)
QUARNEX_FFI_DECLARE_FUTURE(buffer, QuarnexForeignBuffer)
QUARNEX_FFI_DECLARE_FUTURE(void, void)

#undef QUARNEX_FFI_DECLARE_FUTURE

#ifdef __cplusplus
}
#endif

#endif /* QUARNEX_H_ */
