// Ownership of QuarnexForeignBuffer values inside the library.
//
// Buffers hold malloc'd bytes. A buffer of capacity 0 owns nothing: its data is null or
// a dangling, never-dereferenced sentinel, and releasing it is a no-op. Sizes are
// limited to INT32_MAX bytes, the largest length the wire format can state.
//
// OwnedBuffer takes over a buffer handed in by the caller: it checks the shape once and
// releases the bytes when it goes out of scope (a malformed buffer is recorded and never
// touched: releasing a pointer we cannot trust could corrupt the host's heap, whereas
// leaking it cannot). Not thread-safe per object; distinct objects are independent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnex.h"

namespace quarnex_ffi {

inline constexpr uint64_t MAX_BUFFER_SIZE = INT32_MAX;

// {0, 0, null}: what every failed call returns.
inline QuarnexForeignBuffer empty_buffer() { return QuarnexForeignBuffer{0, 0, nullptr}; }

// Null when the shape is sound, else a message naming the broken rule.
std::optional<std::string> shape_violation(const QuarnexForeignBuffer& buffer);

// A zero-filled buffer of `size` bytes; size 0 gives the dangling sentinel. Throws
// std::length_error above MAX_BUFFER_SIZE and std::bad_alloc when memory runs out.
QuarnexForeignBuffer allocate_buffer(uint64_t size);
// A new buffer holding a copy of `bytes` (same limits as allocate_buffer).
QuarnexForeignBuffer buffer_from(std::string_view bytes);
// Releases a buffer of sound shape.
void release_buffer(QuarnexForeignBuffer buffer) noexcept;
// Grows a buffer of sound shape to a capacity of at least length + additional, keeping
// its bytes. Throws like allocate_buffer; on a throw the buffer is unchanged.
QuarnexForeignBuffer reserve_buffer(QuarnexForeignBuffer buffer, uint64_t additional);

class OwnedBuffer {
 public:
  explicit OwnedBuffer(QuarnexForeignBuffer buffer);
  ~OwnedBuffer();
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;

  // Set when the buffer's shape was malformed; the bytes are then empty.
  const std::optional<std::string>& violation() const { return violation_; }
  std::span<const uint8_t> bytes() const;
  std::string_view text() const;
  // Hands the buffer back to the caller of release(); this object then owns nothing.
  QuarnexForeignBuffer release();

 private:
  QuarnexForeignBuffer buffer_;
  std::optional<std::string> violation_;
};

}  // namespace quarnex_ffi
