// The buffer functions, version, checksum and asynchronous-call family of the boundary:
// shapes of the returned buffers, the shape checks on buffers handed in, and ownership
// (the sanitizer build turns any leak or double free here into a failure).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ffi_test_support.h"

namespace quarnex_ffi_test {
namespace {

// Exercises the boundary's buffer functions through round trips. Each test makes a buffer with
// alloc, from_bytes or reserve, checks its capacity, length and data, and hands it to take, which
// copies the bytes and frees it through quarnex_ffi_buffer_free. Failures report code 2 with a
// message in status.error_buf, which is also taken so the sanitizer's leak check stays quiet. The
// contract tests pin the version, the compress checksum against the header constant and names in
// the interface description, and confirm the asynchronous functions do nothing observable.
TEST(BufferFunctions, AllocGivesZeroedBuffersAndADanglingPointerForZero) {
  for (uint64_t size : {0ull, 1ull, 4096ull}) {
    QuarnexCallStatus status{};
    QuarnexForeignBuffer b = quarnex_ffi_buffer_alloc(size, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(b.capacity, size);
    EXPECT_EQ(b.length, size);
    // Even the zero-size buffer has a non-null pointer, the dangling pointer the test name refers
    // to.
    EXPECT_NE(b.data, nullptr) << size;
    EXPECT_EQ(take(b), std::string(size, '\0'));
  }
}

TEST(BufferFunctions, AllocBeyondTheLimitFailsWithCode2) {
  QuarnexCallStatus status{};
  // 2^40 bytes is over the allocation limit; the returned buffer is empty, so only the error
  // buffer needs freeing.
  QuarnexForeignBuffer b = quarnex_ffi_buffer_alloc(uint64_t{1} << 40, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_NE(take(status.error_buf).find("exceeds the limit"), std::string::npos);
}

TEST(BufferFunctions, FromBytesCopiesAndChecksItsArguments) {
  const uint8_t bytes[] = {0, 1, 2, 0xFF};
  QuarnexCallStatus status{};
  QuarnexForeignBuffer b = quarnex_ffi_buffer_from_bytes(QuarnexBorrowedBytes{4, bytes}, &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(b.capacity, 4u);
  // A distinct pointer shows the bytes were copied, so the caller's array stays the caller's.
  EXPECT_NE(b.data, bytes);
  EXPECT_EQ(take(b), std::string("\0\1\2\xFF", 4));

  // Zero length is accepted with or without a data pointer, and both give an empty buffer.
  for (QuarnexBorrowedBytes empty : {QuarnexBorrowedBytes{0, nullptr}, QuarnexBorrowedBytes{0, bytes}}) {
    QuarnexForeignBuffer e = quarnex_ffi_buffer_from_bytes(empty, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(e.capacity, 0u);
    EXPECT_EQ(e.length, 0u);
    take(e);
  }

  struct Case {
    const char* name;
    QuarnexBorrowedBytes bytes;
    const char* want_substring;
  };
  // The borrowed length is signed, so -1 is its own error, separate from a null pointer with
  // length 3.
  const Case bad[] = {
      {"null with length", {3, nullptr}, "null bytes had a non-zero length"},
      {"negative length", {-1, bytes}, "negative length"},
  };
  for (const Case& c : bad) {
    QuarnexCallStatus s{};
    QuarnexForeignBuffer out = quarnex_ffi_buffer_from_bytes(c.bytes, &s);
    EXPECT_EQ(s.code, 2) << c.name;
    EXPECT_EQ(out.data, nullptr) << c.name;
    EXPECT_NE(take(s.error_buf).find(c.want_substring), std::string::npos) << c.name;
  }
}

TEST(BufferFunctions, FreeAndReserveRejectMalformedShapes) {
  // Static storage, so these malformed buffers point at memory that must never be freed; the test
  // relies on each call rejecting the shape before releasing anything.
  static uint8_t byte = 0;
  struct Case {
    const char* name;
    QuarnexForeignBuffer buffer;
    const char* want_substring;
  };
  // Buffers are written as {capacity, length, data}, the order the messages confirm: {8, 0,
  // nullptr} reports a capacity of 8.
  const Case cases[] = {
      {"null with capacity", {8, 0, nullptr}, "null data pointer but a non-zero capacity (8)"},
      {"null with length", {0, 8, nullptr}, "null data pointer but a non-zero length (8)"},
      {"length over capacity", {1, 2, &byte}, "length (2) exceeds its capacity (1)"},
  };
  for (const Case& c : cases) {
    QuarnexCallStatus s{};
    quarnex_ffi_buffer_free(c.buffer, &s);
    EXPECT_EQ(s.code, 2) << c.name;
    EXPECT_NE(take(s.error_buf).find(c.want_substring), std::string::npos) << c.name;

    QuarnexCallStatus r{};
    QuarnexForeignBuffer out = quarnex_ffi_buffer_reserve(c.buffer, 4, &r);
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(out.data, nullptr) << c.name;
    EXPECT_NE(take(r.error_buf).find(c.want_substring), std::string::npos) << c.name;
  }
  // The all-zero buffer is the valid empty shape, so freeing it succeeds.
  QuarnexCallStatus ok{};
  quarnex_ffi_buffer_free(QuarnexForeignBuffer{0, 0, nullptr}, &ok);
  EXPECT_EQ(ok.code, 0);
}

TEST(BufferFunctions, ReserveKeepsBytesAndLength) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer b = make_buffer(std::string("abc"));
  // Reserve takes the old buffer and returns its replacement, so b is overwritten rather than
  // freed; capacity must reach length plus the request, 3 + 100 = 103.
  b = quarnex_ffi_buffer_reserve(b, 100, &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_GE(b.capacity, 103u);
  EXPECT_EQ(b.length, 3u);
  std::memcpy(b.data + b.length, "defg", 4);  // the reserved room is writable
  b.length += 4;
  b = quarnex_ffi_buffer_reserve(b, 0, &status);  // enough room already
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(take(b), "abcdefg");

  // Both empty shapes, null data and the zero-size alloc pointer, must grow into a real
  // allocation.
  for (QuarnexForeignBuffer empty : {QuarnexForeignBuffer{0, 0, nullptr}, quarnex_ffi_buffer_alloc(0, &status)}) {
    QuarnexForeignBuffer grown = quarnex_ffi_buffer_reserve(empty, 16, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_GE(grown.capacity, 16u);
    EXPECT_EQ(grown.length, 0u);
    EXPECT_NE(grown.data, nullptr);
    take(grown);
  }
}

TEST(BufferFunctions, ReserveBeyondTheLimitReleasesTheTakenBuffer) {
  QuarnexCallStatus status{};
  // The buffer is taken even though the request, length plus the largest 64-bit value, cannot be
  // met; the leak check fails if the library does not release it.
  QuarnexForeignBuffer out = quarnex_ffi_buffer_reserve(make_buffer(std::string("abc")), ~uint64_t{0}, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(out.data, nullptr);
  take(status.error_buf);
}

TEST(Contract, VersionChecksumAndDescription) {
  EXPECT_EQ(quarnex_ffi_contract_version(), 30u);
  EXPECT_EQ(quarnex_ffi_checksum_compress(), QUARNEX_FFI_CHECKSUM_COMPRESS);
  std::string description = quarnex_ffi_interface_description();
  // Names are searched with their quotes, so only whole quoted names match, not pieces of longer
  // identifiers.
  for (const char* name : {"\"quarnex_ffi\"", "\"compress\"", "\"CompressOutput\"", "\"StageReport\"", "\"Provider\"",
                           "\"QuarnexError\"", "\"UnknownPreset\"", "\"detail\""}) {
    EXPECT_NE(description.find(name), std::string::npos) << name;
  }
}

TEST(Contract, AsynchronousFamilyIsInert) {
  QuarnexCallStatus status{};
  // Static so the capture-less lambda can set it and still convert to the callback function
  // pointer.
  static bool called = false;
  auto continuation = [](uint64_t, int8_t) { called = true; };
  // 7 is an arbitrary handle; polling and cancelling it must not invoke the continuation.
  quarnex_ffi_future_poll_u32(7, continuation, 1);
  quarnex_ffi_future_cancel_u32(7);
  EXPECT_EQ(quarnex_ffi_future_complete_u8(7, &status), 0);
  EXPECT_EQ(quarnex_ffi_future_complete_i64(7, &status), 0);
  EXPECT_EQ(quarnex_ffi_future_complete_f64(7, &status), 0.0);
  QuarnexForeignBuffer b = quarnex_ffi_future_complete_buffer(7, &status);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0u);
  quarnex_ffi_future_complete_void(7, &status);
  quarnex_ffi_future_free_buffer(7);
  EXPECT_FALSE(called);
  // Every complete call left status at code 0, so none of them reported an error.
  EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace quarnex_ffi_test
