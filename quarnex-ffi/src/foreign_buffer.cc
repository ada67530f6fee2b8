/*
 * Implements the buffer rules: shape checks, allocation with calloc, malloc and realloc, release
 * with free, and the OwnedBuffer guard. A zero-size allocation returns a buffer that points at a
 * static sentinel with capacity 0, and release_buffer skips it because it frees only when capacity
 * is non-zero. OwnedBuffer runs shape_violation once on construction. On a violation it swaps in
 * the empty buffer, so its destructor releases nothing, and release() hands ownership onward
 * instead of freeing.
 */
#include "foreign_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quarnex_ffi {
namespace {

// The data pointer of zero-capacity buffers that must not be null. Never written.
uint8_t EMPTY_SENTINEL = 0;

void check_size(uint64_t size) {
  if (size > MAX_BUFFER_SIZE) {
    throw std::length_error("buffer size " + std::to_string(size) + " exceeds the limit of " +
                            std::to_string(MAX_BUFFER_SIZE) + " bytes");
  }
}

}  // namespace

std::optional<std::string> shape_violation(const QuarnexForeignBuffer& buffer) {
  if (buffer.data == nullptr) {
    if (buffer.capacity != 0)
      return "buffer has a null data pointer but a non-zero capacity (" + std::to_string(buffer.capacity) + ")";
    if (buffer.length != 0)
      return "buffer has a null data pointer but a non-zero length (" + std::to_string(buffer.length) + ")";
    return std::nullopt;
  }
  if (buffer.length > buffer.capacity)
    return "buffer length (" + std::to_string(buffer.length) + ") exceeds its capacity (" +
           std::to_string(buffer.capacity) + ")";
  return std::nullopt;
}

QuarnexForeignBuffer allocate_buffer(uint64_t size) {
  check_size(size);
  if (size == 0) return QuarnexForeignBuffer{0, 0, &EMPTY_SENTINEL};
  void* data = std::calloc(size, 1);
  if (data == nullptr) throw std::bad_alloc();
  return QuarnexForeignBuffer{size, size, static_cast<uint8_t*>(data)};
}

QuarnexForeignBuffer buffer_from(std::string_view bytes) {
  QuarnexForeignBuffer buffer = allocate_buffer(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
  return buffer;
}

void release_buffer(QuarnexForeignBuffer buffer) noexcept {
  if (buffer.capacity != 0 && buffer.data != nullptr) std::free(buffer.data);
}

QuarnexForeignBuffer reserve_buffer(QuarnexForeignBuffer buffer, uint64_t additional) {
  // This is length + additional > MAX written so it cannot wrap, because length is clamped to MAX
  // before the subtraction. For example, with length 10 and additional INT32_MAX - 5, the limit
  // left is INT32_MAX - 10, so the call throws.
  if (additional > MAX_BUFFER_SIZE - std::min(buffer.length, MAX_BUFFER_SIZE)) {
    throw std::length_error("cannot reserve " + std::to_string(additional) +
                            " more bytes: the buffer would exceed the limit of " + std::to_string(MAX_BUFFER_SIZE) +
                            " bytes");
  }
  uint64_t wanted = buffer.length + additional;
  // A buffer that is already large enough comes back unchanged, with no new allocation.
  if (buffer.data != nullptr && wanted <= buffer.capacity) return buffer;
  if (wanted == 0) return allocate_buffer(0);
  // A capacity-0 buffer owns no block to realloc. Its sound shape forces its length to 0, so a
  // fresh block with length 0 keeps nothing to copy. The bytes of that block are left
  // uninitialised.
  if (buffer.capacity == 0 || buffer.data == nullptr) {
    void* data = std::malloc(wanted);
    if (data == nullptr) throw std::bad_alloc();
    return QuarnexForeignBuffer{wanted, 0, static_cast<uint8_t*>(data)};
  }
  // If realloc fails, the old block stays valid and owned by the caller, which keeps the promise
  // that a throw leaves the buffer unchanged.
  void* data = std::realloc(buffer.data, wanted);
  if (data == nullptr) throw std::bad_alloc();
  return QuarnexForeignBuffer{wanted, buffer.length, static_cast<uint8_t*>(data)};
}

OwnedBuffer::OwnedBuffer(QuarnexForeignBuffer buffer) : buffer_(buffer) {
  violation_ = shape_violation(buffer);
  if (violation_) buffer_ = empty_buffer();
}

OwnedBuffer::~OwnedBuffer() { release_buffer(buffer_); }

std::span<const uint8_t> OwnedBuffer::bytes() const {
  // Returns an empty span rather than one over the sentinel or a null pointer.
  if (buffer_.length == 0) return {};
  return {buffer_.data, static_cast<size_t>(buffer_.length)};
}

std::string_view OwnedBuffer::text() const {
  std::span<const uint8_t> b = bytes();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

QuarnexForeignBuffer OwnedBuffer::release() {
  QuarnexForeignBuffer out = buffer_;
  buffer_ = empty_buffer();
  return out;
}

}  // namespace quarnex_ffi
