// How a call of the boundary ends, and the one place where exceptions stop.
//
// Every exported function runs its body through `guarded`: an exception (std::exception
// or anything else) never crosses into the host; it becomes code 2 with the exception's
// message, or "Unknown panic!" when it carries none. Thread-safe: touches only the
// caller's status.
#pragma once

#include <string>
#include <string_view>

#include "quarnex.h"

namespace quarnex_ffi {

// What a call produced, before it is turned into buffers.
struct CallOutcome {
  int8_t code = QUARNEX_CALL_SUCCESS;
  // code 0: the serialised result; code 1: the serialised QuarnexError; code 2: the
  // bare UTF-8 message.
  std::string payload;
};

// Writes a failure into the caller's status (a null status is ignored). Never throws:
// if even the message cannot be allocated, the code is still set and error_buf is empty.
void set_failure(QuarnexCallStatus* status, int8_t code, std::string_view payload) noexcept;

// Turns an outcome into the returned buffer: the payload on success, else an empty
// buffer with the failure written to the status.
QuarnexForeignBuffer finish_call(QuarnexCallStatus* status, CallOutcome outcome);

template <typename T, typename Body>
T guarded(QuarnexCallStatus* status, T on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    set_failure(status, QUARNEX_CALL_UNEXPECTED_ERROR, e.what());
  } catch (...) {
    set_failure(status, QUARNEX_CALL_UNEXPECTED_ERROR, "Unknown panic!");
  }
  return on_failure;
}

template <typename Body>
void guarded_void(QuarnexCallStatus* status, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    set_failure(status, QUARNEX_CALL_UNEXPECTED_ERROR, e.what());
  } catch (...) {
    set_failure(status, QUARNEX_CALL_UNEXPECTED_ERROR, "Unknown panic!");
  }
}

}  // namespace quarnex_ffi
