// The asynchronous-call family: poll, cancel, complete and free for every result kind.
// The library exports no asynchronous operation, so no handle is ever issued and a
// conforming binding never calls these; they exist so that bindings generated for the
// general protocol can load the library. Every one is a no-op: poll never calls the
// continuation, complete returns the kind's zero value (an empty buffer for `buffer`)
// and leaves the status alone. Thread-safe: they touch nothing.
#include "foreign_buffer.h"
#include "quarnex.h"

#define QUARNEX_FFI_DEFINE_FUTURE(kind, type, zero)                                      \
  void quarnex_ffi_future_poll_##kind(uint64_t, QuarnexFutureContinuation, uint64_t) {}  \
  void quarnex_ffi_future_cancel_##kind(uint64_t) {}                                     \
  type quarnex_ffi_future_complete_##kind(uint64_t, QuarnexCallStatus*) { return zero; } \
  void quarnex_ffi_future_free_##kind(uint64_t) {}

extern "C" {

QUARNEX_FFI_DEFINE_FUTURE(u8, uint8_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(i8, int8_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(u16, uint16_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(i16, int16_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(u32, uint32_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(i32, int32_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(u64, uint64_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(i64, int64_t, 0)
QUARNEX_FFI_DEFINE_FUTURE(f32, float, 0.0f)
QUARNEX_FFI_DEFINE_FUTURE(f64, double, 0.0)
QUARNEX_FFI_DEFINE_FUTURE(buffer, QuarnexForeignBuffer, quarnex_ffi::empty_buffer())

void quarnex_ffi_future_poll_void(uint64_t, QuarnexFutureContinuation, uint64_t) {}
void quarnex_ffi_future_cancel_void(uint64_t) {}
void quarnex_ffi_future_complete_void(uint64_t, QuarnexCallStatus*) {}
void quarnex_ffi_future_free_void(uint64_t) {}

}  // extern "C"
