// The result and error encoders byte by byte, and the exception guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "call_outcome.h"
#include "ffi_test_support.h"
#include "foreign_buffer.h"
#include "lower_result.h"

namespace quarnex_ffi_test {
namespace {

// Pins the boundary's encoders at the byte level and checks the exception guard. bytes builds
// expected byte strings from integers. The layout test writes out a full CompressOutput by hand,
// compares it with lower_compress_output, then decodes a second output through the separately
// written Decoder. The error tests check the variant-then-detail encoding and UTF-8 repair, and
// the guard test checks that thrown exceptions become code 2 with a message.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

TEST(ResultEncoding, CompressOutputLayout) {
  quarnex_core::CompressOutput output;
  output.request_json = "{}";
  output.provider = quarnex_core::Provider::Anthropic;
  output.tokenizer_label = "t";
  output.tokenizer_exact = true;
  // Distinct bytes in every position make the big-endian order visible in the expected encoding.
  output.input_tokens_before = 0x0102030405060708ull;
  output.input_tokens_after = 2;
  output.frozen_input_tokens = 0;
  output.output_shaped = false;
  output.stages.push_back({"dedup", false, 5, 5, "no"});
  output.stages.push_back({"cache", true, 5, 4, std::nullopt});
  // Order: request JSON, provider name, optional model, tokenizer label, exact flag, three u64
  // counts, shaped flag, then a 4-byte stage count and each stage's name, applied flag, two counts
  // and optional note.
  std::string want =
      bytes({0, 0, 0, 2}) + "{}" + bytes({0, 0, 0, 9}) + "anthropic" + bytes({0}) +  // model absent: one tag byte
      bytes({0, 0, 0, 1}) + "t" + bytes({1}) + bytes({1, 2, 3, 4, 5, 6, 7, 8}) + bytes({0, 0, 0, 0, 0, 0, 0, 2}) +
      bytes({0, 0, 0, 0, 0, 0, 0, 0}) + bytes({0}) + bytes({0, 0, 0, 2}) + bytes({0, 0, 0, 5}) + "dedup" + bytes({0}) +
      bytes({0, 0, 0, 0, 0, 0, 0, 5}) + bytes({0, 0, 0, 0, 0, 0, 0, 5}) + bytes({1, 0, 0, 0, 2}) + "no" +
      bytes({0, 0, 0, 5}) + "cache" + bytes({1}) + bytes({0, 0, 0, 0, 0, 0, 0, 5}) + bytes({0, 0, 0, 0, 0, 0, 0, 4}) +
      bytes({0});  // note absent ends the report
  EXPECT_EQ(quarnex_ffi::lower_compress_output(output), want);

  output.model = "m";
  output.provider = quarnex_core::Provider::Google;
  DecodedOutput decoded = decode_output(quarnex_ffi::lower_compress_output(output));
  EXPECT_EQ(decoded.model, std::optional<std::string>("m"));
  EXPECT_EQ(decoded.provider, "google");
}

TEST(ResultEncoding, ErrorsAndInvalidUtf8Repair) {
  // Variant 1 is the compress error and 2 the unknown preset; the detail follows with its own
  // length.
  EXPECT_EQ(quarnex_ffi::lower_compress_error("bad"), bytes({0, 0, 0, 1, 0, 0, 0, 3}) + "bad");
  EXPECT_EQ(quarnex_ffi::lower_unknown_preset_error("foo"), bytes({0, 0, 0, 2, 0, 0, 0, 3}) + "foo");
  // A detail that quotes broken input is still readable as UTF-8 by every binding.
  EXPECT_EQ(quarnex_ffi::lower_compress_error("a\xFF"
                                              "b"),
            bytes({0, 0, 0, 1, 0, 0, 0, 5}) +
                "a\xEF\xBF\xBD"
                "b");
}

TEST(CallGuard, ExceptionsBecomeCode2) {
  struct Case {
    const char* name;
    void (*thrower)();
    std::string want;
  };
  const Case cases[] = {
      {"std::exception", [] { throw std::runtime_error("boom"); }, "boom"},
      {"anything else", [] { throw 42; }, "Unknown panic!"},
  };
  for (const Case& c : cases) {
    QuarnexCallStatus status{};
    // When the body throws, the fallback empty buffer is returned, so the body's own return value
    // is never reached.
    QuarnexForeignBuffer out =
        quarnex_ffi::guarded(&status, quarnex_ffi::empty_buffer(), [&]() -> QuarnexForeignBuffer {
          c.thrower();
          return QuarnexForeignBuffer{1, 1, nullptr};
        });
    EXPECT_EQ(out.data, nullptr) << c.name;
    EXPECT_EQ(status.code, 2) << c.name;
    // A std::exception passes its what() text through; anything else thrown gets a fixed message.
    EXPECT_EQ(take(status.error_buf), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_ffi_test
