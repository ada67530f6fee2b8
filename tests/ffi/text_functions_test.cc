// The plain C functions beside the buffer protocol: compress with C strings, the
// configuration-taking compress, token counting, the version and the preset names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ffi_test_support.h"
#include "json/parse.h"
#include "quarnex.h"

namespace {

using quarnex_ffi_test::Bytes;
using quarnex_ffi_test::Decoder;
using quarnex_ffi_test::make_buffer;
using quarnex_ffi_test::some_preset;
using quarnex_ffi_test::take;

// Tests the plain C entry points. compress_text takes and returns C strings, compress_with_config
// uses the foreign-buffer protocol, count_tokens writes its results through out-pointers, and
// version and preset_names return fixed strings. The compress_text helper copies both out-strings
// into std::string and frees them, so each test only inspects TextCall values. A failure shows as
// a return code, a null body and a JSON report whose "error" member holds the message. Buffer
// calls instead report through a status code and error_buf.
const char* const CHAT = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                         R"({"role":"user","content":"Name three primes."}]})";

// Copy of one compress_text call: the return code, both out-strings as owned text (empty when
// null), and whether the body pointer came back null.
struct TextCall {
  int rc;
  std::string body, report;
  bool body_null;
};

TextCall compress_text(const char* body, const char* provider, const char* preset, const char* config) {
  // The non-null start value lets body_null show that the call wrote nullptr on failure, rather
  // than leaving the pointer untouched.
  char* out_body = reinterpret_cast<char*>(1);  // overwritten on every path
  char* out_report = nullptr;
  // Braced initialisers run left to right, so the call finishes before out_body is compared with
  // nullptr.
  TextCall r{quarnex_ffi_compress_text(body, provider, preset, config, &out_body, &out_report), "", "",
             out_body == nullptr};
  if (out_body != nullptr) r.body = out_body;
  if (out_report != nullptr) r.report = out_report;
  // Both pointers are freed after copying, whatever the outcome and nullptr included, so TextCall
  // holds no memory from the library.
  quarnex_ffi_string_free(out_body);
  quarnex_ffi_string_free(out_report);
  return r;
}

TEST(CompressText, ReturnsTheBodyAndAJsonReport) {
  // Provider and preset are given in mixed case, and the report's "provider" of "openai" shows the
  // names are matched without regard to case.
  TextCall r = compress_text(CHAT, "OpenAI", "Safe", nullptr);
  ASSERT_EQ(r.rc, QUARNEX_CALL_SUCCESS) << r.report;
  EXPECT_TRUE(quarnex_core::json::parse(r.body).ok()) << r.body;
  auto report = quarnex_core::json::parse(r.report);
  ASSERT_TRUE(report.ok()) << r.report;
  EXPECT_EQ(report->get("request_json"), nullptr) << "the body is not repeated in the report";
  EXPECT_EQ(report->get("provider")->as_string(), "openai");
  EXPECT_EQ(report->get("tokenizer_label")->as_string(), "tiktoken");
  EXPECT_TRUE(report->get("stages")->is_array());
  EXPECT_TRUE(report->get("auto_preset")->is_null());
}

TEST(CompressText, FailuresGiveNoBodyAndAnErrorObject) {
  struct Case {
    const char* name;
    const char* body;
    const char* provider;
    const char* preset;
    const char* config;
    const char* message;
  };
  // Each message is checked as a substring with find, so a prefix such as the start of the preset
  // list is enough. The "both" case passes a preset and a config together, which must be refused.
  const Case cases[] = {
      {"not JSON", "{\"messages\":", nullptr, "safe", nullptr, "request body is not valid JSON: "},
      {"null body", nullptr, nullptr, "safe", nullptr, "null"},
      {"shape not detected", "[1]", nullptr, "safe", nullptr, "could not auto-detect provider"},
      {"unknown provider", CHAT, "mistral", "safe", nullptr, "unknown provider 'mistral'"},
      {"unknown preset", CHAT, nullptr, "turbo", nullptr, "unknown preset 'turbo' (expected one of: safe,"},
      {"both", CHAT, nullptr, "safe", "toolout = true", "not both"},
      {"config not TOML", CHAT, nullptr, nullptr, "toolout = = true", "failed to parse the configuration argument"},
      {"config wrong type", CHAT, nullptr, nullptr, "toolout = \"yes\"", "invalid config the configuration argument"},
      {"config unknown preset", CHAT, nullptr, nullptr, "preset = \"turbo\"", "unknown preset 'turbo'"},
  };
  for (const Case& c : cases) {
    TextCall r = compress_text(c.body, c.provider, c.preset, c.config);
    EXPECT_EQ(r.rc, QUARNEX_CALL_ERROR) << c.name;
    EXPECT_TRUE(r.body_null) << c.name;
    auto report = quarnex_core::json::parse(r.report);
    ASSERT_TRUE(report.ok()) << c.name << ": " << r.report;
    ASSERT_NE(report->get("error"), nullptr) << c.name;
    EXPECT_NE(report->get("error")->as_string().find(c.message), std::string::npos) << c.name << ": " << r.report;
  }
  // With null output pointers there is nowhere to write a report, and the call returns
  // UNEXPECTED_ERROR rather than ERROR.
  EXPECT_EQ(quarnex_ffi_compress_text(CHAT, nullptr, "safe", nullptr, nullptr, nullptr), QUARNEX_CALL_UNEXPECTED_ERROR);
}

TEST(CompressText, AConfigurationChoosesTheStages) {
  // Field defaults run hygiene, serialize-toon and dedup; switching them all off
  // leaves no stage.
  TextCall none = compress_text(CHAT, nullptr, nullptr, "hygiene = false\nserialize = false\ndedup = false");
  ASSERT_EQ(none.rc, QUARNEX_CALL_SUCCESS) << none.report;
  EXPECT_NE(none.report.find("\"stages\":[]"), std::string::npos) << none.report;
  // A config that names the preset must give the same body and a byte-identical report as passing
  // that preset as the argument.
  TextCall named = compress_text(CHAT, nullptr, nullptr, "preset = \"safe\"");
  TextCall direct = compress_text(CHAT, nullptr, "safe", nullptr);
  ASSERT_EQ(named.rc, QUARNEX_CALL_SUCCESS) << named.report;
  EXPECT_EQ(named.report, direct.report);
  EXPECT_EQ(named.body, direct.body);
}

// Over the buffer protocol, status.code is 0 on success and 1 for a compress error, whose
// error_buf decodes as an i32 then a string. It is 2 when an argument cannot be converted, and
// then error_buf holds plain text.
TEST(CompressWithConfig, BufferProtocolTakesAConfigurationText) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer out = quarnex_ffi_compress_with_config(
      make_buffer(std::string(CHAT)), make_buffer(Bytes{0}),
      make_buffer(some_preset("hygiene = false\nserialize = false\ndedup = false")), &status);
  ASSERT_EQ(status.code, 0);
  auto decoded = quarnex_ffi_test::decode_output(take(out));
  EXPECT_TRUE(decoded.stages.empty());

  QuarnexCallStatus bad{};
  QuarnexForeignBuffer none = quarnex_ffi_compress_with_config(make_buffer(std::string(CHAT)), make_buffer(Bytes{0}),
                                                               make_buffer(some_preset("dedup = 3")), &bad);
  ASSERT_EQ(bad.code, 1);
  Decoder d(take(bad.error_buf));
  EXPECT_EQ(d.i32(), 1);
  EXPECT_NE(d.string().find("invalid config the configuration argument"), std::string::npos);
  // A failing call still returns a buffer, and that buffer is empty.
  EXPECT_EQ(take(none), "");

  QuarnexCallStatus junk{};
  // A config buffer not built by some_preset fails conversion; take still releases the unused
  // returned buffer.
  take(quarnex_ffi_compress_with_config(make_buffer(std::string(CHAT)), make_buffer(Bytes{0}), make_buffer(Bytes{3}),
                                        &junk));
  EXPECT_EQ(junk.code, 2);
  EXPECT_EQ(take(junk.error_buf).rfind("Failed to convert arg 'config':\n", 0), 0u);
}

// All cases give 4 tokens for the 13 bytes of text. Only gpt-4o and gpt-4 with no provider count
// exactly, and a provider of Anthropic turns even gpt-4o into an estimate.
TEST(CountTokens, ExactForKnownOpenAiModelsEstimatedOtherwise) {
  struct Case {
    const char* model;
    const char* provider;
    uint64_t count;
    int exact;
  };
  const Case cases[] = {
      {"gpt-4o", nullptr, 4, 1},         {"gpt-4", nullptr, 4, 1}, {"claude-sonnet-4", nullptr, 4, 0},
      {"gemini-2.5-pro", nullptr, 4, 0}, {nullptr, nullptr, 4, 0}, {"gpt-4o", "Anthropic", 4, 0},
  };
  for (const Case& c : cases) {
    uint64_t count = 0;
    // Starting at -1 shows that exact is actually written, including when it is written as 0.
    int exact = -1;
    ASSERT_EQ(quarnex_ffi_count_tokens("Hello, world!", 13, c.model, c.provider, &count, &exact), 0);
    EXPECT_EQ(count, c.count) << (c.model ? c.model : "(none)");
    EXPECT_EQ(exact, c.exact) << (c.model ? c.model : "(none)");
  }
  // Starting at 7 shows that null, zero-length text resets count to 0. A null exact pointer is
  // accepted.
  uint64_t count = 7;
  EXPECT_EQ(quarnex_ffi_count_tokens(nullptr, 0, nullptr, nullptr, &count, nullptr), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(quarnex_ffi_count_tokens("x", 1, nullptr, "mistral", &count, nullptr), QUARNEX_CALL_ERROR);
  // Null text with a non-zero length, or a null count pointer, gives UNEXPECTED_ERROR, while an
  // unknown provider gives ERROR.
  EXPECT_EQ(quarnex_ffi_count_tokens(nullptr, 5, nullptr, nullptr, &count, nullptr), QUARNEX_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(quarnex_ffi_count_tokens("x", 1, nullptr, nullptr, nullptr, nullptr), QUARNEX_CALL_UNEXPECTED_ERROR);
}

TEST(VersionAndPresets, MatchTheHeaders) {
  EXPECT_STREQ(quarnex_ffi_version(), QUARNEX_VERSION);
  // The names come back as one comma-separated string in a fixed order.
  EXPECT_STREQ(quarnex_ffi_preset_names(), "safe,lossless,auto,cache,frugal,reasoning,rag,code,agent,aggressive");
}

}  // namespace
