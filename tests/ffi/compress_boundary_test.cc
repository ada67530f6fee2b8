// quarnex_ffi_compress as a host sees it: argument decoding with its exact failure
// messages, the declared errors, and the encoded result compared field by field with
// what the engine returns for the same call.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "ffi_test_support.h"

namespace quarnex_ffi_test {
namespace {

// Drives quarnex_ffi_compress through the same C boundary a host uses, passing a request body, an
// optional provider and an optional preset name, each a serialized buffer handed over to the call.
// call wraps one invocation, checks the status contract and returns the code with both buffers'
// bytes, already freed. Tests cover argument decoding errors (code 2 with exact messages),
// declared errors (code 1 with an encoded variant and detail) and malformed buffer shapes. They
// also compare the decoded result field by field with quarnex_core::compress_with_config, run
// concurrent calls against sequential ones and pass a null status pointer.
struct CallResult {
  int8_t code;
  std::string result;  // the returned buffer's bytes
  std::string error;   // the status buffer's bytes
};

// All three argument buffers are fresh copies given over to the call; the caller frees only what
// comes back.
CallResult call(const std::string& body, const Bytes& provider, const Bytes& preset) {
  QuarnexCallStatus status{};
  QuarnexForeignBuffer out =
      quarnex_ffi_compress(make_buffer(body), make_buffer(provider), make_buffer(preset), &status);
  CallResult r{status.code, "", ""};
  // On failure the returned buffer must be the all-zero empty shape and the message lives in
  // error_buf; on success error_buf must stay untouched.
  if (status.code != 0) {
    EXPECT_EQ(out.capacity, 0u);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.data, nullptr);
    r.error = take(status.error_buf);
  } else {
    EXPECT_EQ(status.error_buf.data, nullptr) << "status written on success";
  }
  // Freed in both branches; on failure this is the empty buffer, so result stays empty.
  r.result = take(out);
  return r;
}

// Chat-Completions-shaped body with a model, used wherever a valid request is needed; its model
// and the openai provider show up in the decoded output.
const std::string CHAT_BODY = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                              R"({"role":"user","content":"What is the capital of France?"}],"temperature":1.0})";

TEST(CompressBoundary, ConversionFailuresCarryExactMessages) {
  struct Case {
    const char* name;
    Bytes provider;
    Bytes preset;
    std::string want;
  };
  // Provider bytes are an Option: tag 0 for none, or tag 1 then a big-endian i32 variant. Preset
  // bytes are tag 1, a big-endian i32 length and the text.
  const std::string provider_prefix = "Failed to convert arg 'provider':\n";
  const std::string preset_prefix = "Failed to convert arg 'preset':\n";
  // Worked readings: {1, 0xFF, 0xFF, 0xFF, 0xFF} is variant -1; {1, 0, 0} leaves 2 of the 4
  // variant bytes; {1,0,0,0,1,9,9} decodes a valid variant and leaves 2 junk bytes. When both
  // arguments are bad the provider error is reported, so the provider is decoded first.
  const Case cases[] = {
      {"variant out of range", {1, 0, 0, 0, 4}, {0}, provider_prefix + "Invalid Provider enum value: 4"},
      {"variant zero", {1, 0, 0, 0, 0}, {0}, provider_prefix + "Invalid Provider enum value: 0"},
      {"negative variant", {1, 0xFF, 0xFF, 0xFF, 0xFF}, {0}, provider_prefix + "Invalid Provider enum value: -1"},
      {"bad tag", {2}, {0}, provider_prefix + "unexpected tag byte for Option"},
      {"short variant", {1, 0, 0}, {0}, provider_prefix + "not enough bytes remaining in buffer (2 < 4)"},
      {"empty provider", {}, {0}, provider_prefix + "not enough bytes remaining in buffer (0 < 1)"},
      {"junk after none", {0, 0}, {0}, provider_prefix + "junk data left in buffer after lifting (count: 1)"},
      {"junk after value",
       {1, 0, 0, 0, 1, 9, 9},
       {0},
       provider_prefix + "junk data left in buffer after lifting (count: 2)"},
      {"provider read first", {2}, {7}, provider_prefix + "unexpected tag byte for Option"},
      {"preset bad tag", {0}, {7}, preset_prefix + "unexpected tag byte for Option"},
      {"preset short length", {0}, {1, 0, 0}, preset_prefix + "not enough bytes remaining in buffer (2 < 4)"},
      {"preset length past end",
       {0},
       {1, 0, 0, 0, 5, 's', 'a'},
       preset_prefix + "not enough bytes remaining in buffer (2 < 5)"},
      {"preset junk",
       {0},
       {1, 0, 0, 0, 1, 'a', 'b'},
       preset_prefix + "junk data left in buffer after lifting (count: 1)"},
  };
  for (const Case& c : cases) {
    // The body is valid throughout, so only the argument bytes decide each failure.
    CallResult r = call(CHAT_BODY, c.provider, c.preset);
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.error, c.want) << c.name;
  }
}

TEST(CompressBoundary, PresetConversionErrorsNameTheProblem) {
  struct Case {
    const char* name;
    Bytes preset;
    std::string want_substring;
  };
  // 0xFFFFFFFE as a length reads as -2; the second preset has 0xC3 followed by a non-continuation
  // byte, and the third encodes a UTF-16 surrogate, which UTF-8 forbids.
  const Case cases[] = {
      {"negative length", {1, 0xFF, 0xFF, 0xFF, 0xFE}, "negative"},
      {"invalid utf-8", {1, 0, 0, 0, 3, 's', 0xC3, 0x28}, "invalid UTF-8"},
      {"lone surrogate", {1, 0, 0, 0, 3, 0xED, 0xA0, 0x80}, "invalid UTF-8"},
  };
  for (const Case& c : cases) {
    CallResult r = call(CHAT_BODY, {0}, c.preset);
    EXPECT_EQ(r.code, 2) << c.name;
    // rfind at position 0 is a prefix test: it returns 0 only when the message starts with the
    // prefix.
    EXPECT_EQ(r.error.rfind("Failed to convert arg 'preset':\n", 0), 0u) << c.name << ": " << r.error;
    EXPECT_NE(r.error.find(c.want_substring), std::string::npos) << c.name << ": " << r.error;
  }
}

TEST(CompressBoundary, UnknownPresetKeepsTheTextUnchanged) {
  // Names with inner or leading spaces and the empty name are not trimmed into a match, even
  // though case is ignored in the result test; each comes back verbatim.
  for (std::string name : {"foo", "Sa fe", " safe", ""}) {
    CallResult r = call(CHAT_BODY, {0}, some_preset(name));
    ASSERT_EQ(r.code, 1) << name;
    // The error buffer holds a variant index then a string; 2 is the unknown-preset variant,
    // followed by the name as given.
    Decoder d(r.error);
    EXPECT_EQ(d.i32(), 2) << name;
    EXPECT_EQ(d.string(), name);
    EXPECT_TRUE(d.at_end());
  }
}

TEST(CompressBoundary, BadBodiesFailWithCompressDetail) {
  struct Case {
    const char* name;
    std::string body;
  };
  // The last body nests 5000 arrays, which is expected to be refused with the same invalid-JSON
  // detail as the malformed bodies.
  const Case cases[] = {
      {"empty", ""},
      {"not json", "hello"},
      {"truncated", R"({"messages":[)"},
      {"invalid utf-8", "{\"messages\":[{\"role\":\"user\",\"content\":\"\xFF\"}]}"},
      {"too deep", std::string(5000, '[') + std::string(5000, ']')},
  };
  for (const Case& c : cases) {
    CallResult r = call(c.body, {1, 0, 0, 0, 1}, some_preset("safe"));
    ASSERT_EQ(r.code, 1) << c.name;
    Decoder d(r.error);
    // Error variant 1 is the compress error; its detail must start with the fixed prefix and add a
    // reason after it.
    EXPECT_EQ(d.i32(), 1) << c.name;
    std::string detail = d.string();
    EXPECT_TRUE(d.at_end()) << c.name;
    EXPECT_EQ(detail.rfind("request body is not valid JSON: ", 0), 0u) << c.name << ": " << detail;
    EXPECT_GT(detail.size(), std::string("request body is not valid JSON: ").size()) << c.name;
  }
}

TEST(CompressBoundary, UndetectableShapeIsACompressError) {
  // A top-level array with no provider argument fails as a compress error, code 1, rather than as
  // an argument conversion error.
  CallResult r = call("[1,2,3]", {0}, some_preset("safe"));
  ASSERT_EQ(r.code, 1);
  Decoder d(r.error);
  EXPECT_EQ(d.i32(), 1);
  EXPECT_FALSE(d.string().empty());
}

TEST(CompressBoundary, ResultMatchesTheEngineFieldByField) {
  struct Case {
    const char* name;
    Bytes provider;
    std::optional<quarnex_core::Provider> engine_provider;
    std::string preset;
  };
  // The engine side gets the matching provider: none where the boundary receives tag 0, OpenAi
  // where it receives variant 1.
  const Case cases[] = {
      {"detected", {0}, std::nullopt, "safe"},
      {"explicit openai", {1, 0, 0, 0, 1}, quarnex_core::Provider::OpenAi, "safe"},
      {"preset case ignored", {1, 0, 0, 0, 1}, quarnex_core::Provider::OpenAi, "SAFE"},
      {"aggressive", {0}, std::nullopt, "aggressive"},
  };
  for (const Case& c : cases) {
    CallResult r = call(CHAT_BODY, c.provider, some_preset(c.preset));
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.error;
    DecodedOutput got = decode_output(r.result);

    // The engine config comes from the same preset name, so "SAFE" must also be accepted by
    // DenseConfig::preset for the comparison to run.
    auto config = quarnex_core::config::DenseConfig::preset(c.preset);
    ASSERT_TRUE(config.has_value());
    auto want = quarnex_core::compress_with_config(CHAT_BODY, c.engine_provider, *config);
    ASSERT_TRUE(want.ok()) << want.error().full();
    EXPECT_EQ(got.request_json, want->request_json) << c.name;
    // Both detected and explicit cases expect "openai", and the model is read from CHAT_BODY.
    EXPECT_EQ(got.provider, "openai") << c.name;
    EXPECT_EQ(got.model, std::optional<std::string>("gpt-4o")) << c.name;
    EXPECT_EQ(got.tokenizer_label, want->tokenizer_label) << c.name;
    EXPECT_EQ(got.tokenizer_exact, want->tokenizer_exact) << c.name;
    EXPECT_EQ(got.before, want->input_tokens_before) << c.name;
    EXPECT_EQ(got.after, want->input_tokens_after) << c.name;
    EXPECT_EQ(got.frozen, want->frozen_input_tokens) << c.name;
    EXPECT_EQ(got.output_shaped, want->output_shaped) << c.name;
    // Stage counts must match before the per-stage loop, which would otherwise index past the
    // shorter list.
    ASSERT_EQ(got.stages.size(), want->stages.size()) << c.name;
    for (size_t i = 0; i < got.stages.size(); ++i) {
      EXPECT_EQ(got.stages[i].name, want->stages[i].name) << c.name;
      EXPECT_EQ(got.stages[i].applied, want->stages[i].applied) << c.name;
      EXPECT_EQ(got.stages[i].tokens_before, want->stages[i].tokens_before) << c.name;
      EXPECT_EQ(got.stages[i].tokens_after, want->stages[i].tokens_after) << c.name;
      EXPECT_EQ(got.stages[i].note, want->stages[i].note) << c.name;
    }
  }
}

TEST(CompressBoundary, ShapeOfEachArgumentIsChecked) {
  struct Case {
    const char* name;
    int bad_argument;  // 0 input, 1 provider, 2 preset
    QuarnexForeignBuffer bad;
    std::string want_substring;
  };
  static uint8_t byte = 0;
  const Case cases[] = {
      {"input null with capacity", 0, {4, 0, nullptr}, "null data pointer but a non-zero capacity"},
      {"provider null with length", 1, {0, 3, nullptr}, "null data pointer but a non-zero length"},
      {"preset length over capacity", 2, {1, 2, &byte}, "length (2) exceeds its capacity (1)"},
  };
  for (const Case& c : cases) {
    // The well-formed buffers are still taken over (and released) by the library; the
    // sanitizer build's leak check fails this test if they are not.
    QuarnexForeignBuffer args[3];
    // Only the argument at bad_argument is malformed; the body slot gets CHAT_BODY and the other
    // slot an absent-Option byte.
    for (int i = 0; i < 3; ++i) {
      args[i] =
          i == c.bad_argument ? c.bad : make_buffer(i == 0 ? Bytes(CHAT_BODY.begin(), CHAT_BODY.end()) : Bytes{0});
    }
    QuarnexCallStatus status{};
    QuarnexForeignBuffer out = quarnex_ffi_compress(args[0], args[1], args[2], &status);
    EXPECT_EQ(status.code, 2) << c.name;
    EXPECT_EQ(out.data, nullptr) << c.name;
    std::string message = take(status.error_buf);
    EXPECT_NE(message.find(c.want_substring), std::string::npos) << c.name << ": " << message;
  }
}

TEST(CompressBoundary, EmptyBodyBufferWithNullDataIsTheEmptyBody) {
  QuarnexCallStatus status{};
  // A {0, 0, nullptr} body reads as an empty body, so the call fails like an empty string body
  // rather than as a shape error.
  QuarnexForeignBuffer out = quarnex_ffi_compress(QuarnexForeignBuffer{0, 0, nullptr}, make_buffer(Bytes{0}),
                                                  make_buffer(some_preset("safe")), &status);
  ASSERT_EQ(status.code, 1);
  Decoder d(take(status.error_buf));
  EXPECT_EQ(d.i32(), 1);
  EXPECT_EQ(d.string().rfind("request body is not valid JSON: ", 0), 0u);
  EXPECT_EQ(take(out), "");
}

TEST(CompressBoundary, ConcurrentCallsMatchSequentialOnes) {
  // The inputs mix a success, an explicit provider, an unknown preset and an invalid provider tag,
  // so error paths also run concurrently.
  const std::vector<std::pair<Bytes, std::string>> inputs = {
      {{0}, "safe"}, {{1, 0, 0, 0, 1}, "aggressive"}, {{0}, "foo"}, {{9}, "safe"}};
  std::vector<CallResult> want;
  // Expected results are computed sequentially before any thread starts.
  for (const auto& [provider, preset] : inputs) want.push_back(call(CHAT_BODY, provider, some_preset(preset)));
  constexpr int THREADS = 4, ROUNDS = 10;
  std::vector<std::vector<CallResult>> got(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // Each thread appends only to its own got[t], so the result vectors need no locking.
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round) {
        // Thread t in round r uses input (t + r) mod 4, so threads run different inputs at once;
        // thread 1 in round 2, for example, uses input 3.
        const auto& [provider, preset] = inputs[(t + round) % inputs.size()];
        got[t].push_back(call(CHAT_BODY, provider, some_preset(preset)));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < THREADS; ++t) {
    for (int round = 0; round < ROUNDS; ++round) {
      const CallResult& expected = want[(t + round) % inputs.size()];
      EXPECT_EQ(got[t][round].code, expected.code);
      EXPECT_EQ(got[t][round].result, expected.result);
      EXPECT_EQ(got[t][round].error, expected.error);
    }
  }
}

TEST(CompressBoundary, NullStatusIsTolerated) {
  QuarnexForeignBuffer out =
      quarnex_ffi_compress(make_buffer(std::string("x")), make_buffer(Bytes{9}), make_buffer(Bytes{0}), nullptr);
  EXPECT_EQ(out.data, nullptr);
}

}  // namespace
}  // namespace quarnex_ffi_test
