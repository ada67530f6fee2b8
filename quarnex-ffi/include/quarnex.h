/*
 * quarnex.h: the C interface of libquarnex.
 *
 * The quick way: quarnex_ffi_compress_text takes C strings and hands back the
 * compressed body and a JSON report, both released with quarnex_ffi_string_free:
 *
 *   #include <quarnex.h>
 *   #include <stdio.h>
 *
 *   char *body = NULL, *report = NULL;
 *   int rc = quarnex_ffi_compress_text(
 *       "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"user\",\"content\":\"Hi\"}]}",
 *       "openai",   // or NULL to detect the API shape from the body
 *       "safe",     // a preset, or NULL for QUARNEX_PRESET / the configuration file
 *       NULL,       // or a configuration in the file's form, e.g. "toolout = true"
 *       &body, &report);
 *   if (rc == QUARNEX_CALL_SUCCESS) {
 *     puts(body);    // the smaller body, ready to send
 *     puts(report);  // {"provider":"openai",...,"input_tokens_before":9,...,"stages":[...]}
 *   } else {
 *     fprintf(stderr, "quarnex: %s\n", report);  // {"error":"..."}
 *   }
 *   quarnex_ffi_string_free(body);
 *   quarnex_ffi_string_free(report);
 *
 * The buffer protocol below is the full interface that generated bindings use.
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

#include "quarnex/version.h"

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
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_compress(QuarnexForeignBuffer input, QuarnexForeignBuffer provider,
                                                             QuarnexForeignBuffer preset, QuarnexCallStatus* status);

/* As quarnex_ffi_compress, with a configuration instead of a preset.
 *   config: a serialised optional string holding a configuration in the configuration
 *           file's form (TOML: `preset = "agent"`, or fields such as `toolout = true`;
 *           fields not given take their defaults); [0] is compress without a preset.
 * A configuration that cannot be read fails with code 1, Compress {detail}. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_compress_with_config(QuarnexForeignBuffer input,
                                                                         QuarnexForeignBuffer provider,
                                                                         QuarnexForeignBuffer config,
                                                                         QuarnexCallStatus* status);

/* Compresses one request body given as a NUL-terminated UTF-8 JSON text (see the
 * example at the top of this file).
 *   provider: "openai", "anthropic" or "google" (any letter case); NULL or "" detects it.
 *   preset:   a preset name (letter case ignored), or NULL.
 *   config:   a configuration in the configuration file's form, or NULL. With neither
 *             preset nor config, QUARNEX_PRESET or the configuration file decides.
 * On success (QUARNEX_CALL_SUCCESS) *out_body holds the compressed body and *out_report
 * a JSON object with the provider, model, tokenizer_label, tokenizer_exact,
 * input_tokens_before, input_tokens_after, frozen_input_tokens, output_shaped,
 * auto_preset and stages. On failure *out_body is NULL and *out_report holds
 * {"error":MESSAGE}: QUARNEX_CALL_ERROR for a body that is not JSON or whose shape is
 * not detected, an unknown provider or preset, an unreadable configuration, or both a
 * preset and a configuration; QUARNEX_CALL_UNEXPECTED_ERROR for an internal failure
 * (memory included; *out_report may then be NULL). Null out-pointers return
 * QUARNEX_CALL_UNEXPECTED_ERROR. Free both texts with quarnex_ffi_string_free. */
QUARNEX_FFI_EXPORT int quarnex_ffi_compress_text(const char* body, const char* provider, const char* preset,
                                                 const char* config, char** out_body, char** out_report);

/* Counts the tokens of `length` bytes of UTF-8 text for a model (NULL or "" for none),
 * with the counter compress would use: exact for OpenAI models whose encoding is known,
 * an estimate otherwise. provider as for quarnex_ffi_compress_text; when absent it
 * follows from the model (claude* Anthropic, gemini* and gemma* Google, else OpenAI).
 * Writes *out_count and, when out_exact is not NULL, *out_exact (1 exact, 0 estimate).
 * Returns QUARNEX_CALL_ERROR for an unknown provider name, QUARNEX_CALL_UNEXPECTED_ERROR
 * for null pointers or an internal failure. */
QUARNEX_FFI_EXPORT int quarnex_ffi_count_tokens(const char* text, uint64_t length, const char* model,
                                                const char* provider, uint64_t* out_count, int* out_exact);

/* The library's version ("0.1.0"), the same as QUARNEX_VERSION of the headers it was
 * built with. Static; never freed. */
QUARNEX_FFI_EXPORT const char* quarnex_ffi_version(void);

/* The preset names, comma-separated ("safe,lossless,auto,..."). Static; never freed. */
QUARNEX_FFI_EXPORT const char* quarnex_ffi_preset_names(void);

/* Releases a text returned by quarnex_ffi_compress_text; NULL is ignored. */
QUARNEX_FFI_EXPORT void quarnex_ffi_string_free(char* text);

/* A zero-filled buffer of `size` bytes (capacity = length = size). Size 0 gives a
 * non-null data pointer that must not be read. Sizes above 2^31 - 1 fail (code 2). */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_alloc(uint64_t size, QuarnexCallStatus* status);
/* A copy of the caller's bytes. A negative length, or null data with a non-zero
 * length, fails with code 2. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes bytes,
                                                                      QuarnexCallStatus* status);
/* Releases a buffer. A buffer of malformed shape fails with code 2 and is not touched. */
QUARNEX_FFI_EXPORT void quarnex_ffi_buffer_free(QuarnexForeignBuffer buffer, QuarnexCallStatus* status);
/* The same bytes and length with capacity >= length + additional. */
QUARNEX_FFI_EXPORT QuarnexForeignBuffer quarnex_ffi_buffer_reserve(QuarnexForeignBuffer buffer, uint64_t additional,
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

#define QUARNEX_FFI_DECLARE_FUTURE(kind, type)                                                                    \
  QUARNEX_FFI_EXPORT void quarnex_ffi_future_poll_##kind(uint64_t handle, QuarnexFutureContinuation continuation, \
                                                         uint64_t callback_data);                                 \
  QUARNEX_FFI_EXPORT void quarnex_ffi_future_cancel_##kind(uint64_t handle);                                      \
  QUARNEX_FFI_EXPORT type quarnex_ffi_future_complete_##kind(uint64_t handle, QuarnexCallStatus* status);         \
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
