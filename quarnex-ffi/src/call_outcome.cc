/*
 * Turns a call's outcome into the returned buffer and the caller's status, writing the status only
 * on failure.
 */
#include "call_outcome.h"

#include <exception>

#include "foreign_buffer.h"

namespace quarnex_ffi {

void set_failure(QuarnexCallStatus* status, int8_t code, std::string_view payload) noexcept {
  if (status == nullptr) return;
  status->code = code;
  try {
    status->error_buf = buffer_from(payload);
  } catch (...) {
    // The code stays set even when the message cannot be copied.
    status->error_buf = empty_buffer();
  }
}

QuarnexForeignBuffer finish_call(QuarnexCallStatus* status, CallOutcome outcome) {
  if (outcome.code == QUARNEX_CALL_SUCCESS) return buffer_from(outcome.payload);
  set_failure(status, outcome.code, outcome.payload);
  return empty_buffer();
}

}  // namespace quarnex_ffi
