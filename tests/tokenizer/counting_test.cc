// The driver's two measures of a request: content tokens through the per-call cache,
// and tokens of the top-level `tools` member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "pipeline/counting.h"
#include "support/null_adapter.h"
#include "tokenizer/approx_counter.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::pipeline {
namespace {

// An adapter that lists a fixed set of content pointers and does nothing else.
class FixedPointersAdapter final : public quarnex_test::NullAdapter {
 public:
  explicit FixedPointersAdapter(std::vector<std::string> pointers) : pointers_(std::move(pointers)) {}
  quarnex_core::Provider kind() const override { return quarnex_core::Provider::OpenAi; }
  // Returns the same pointer list for every request, so the test alone decides which locations are
  // visited, including ones that are absent or malformed.
  std::vector<std::string> content_text_pointers(const ir::Request&) const override { return pointers_; }
  std::optional<provider::Role> role_at(const ir::Request&, std::string_view) const override { return std::nullopt; }

 private:
  std::vector<std::string> pointers_;
};

// Counts bytes and remembers every text it was asked about.
class RecordingCounter final : public tokenizer::TokenCounter {
 public:
  // Uses the byte length as the token count, so expected totals are plain string sizes. Every call
  // is logged in seen, which is mutable because count is const.
  uint64_t count(std::string_view text) const override {
    seen.emplace_back(text);
    return text.size();
  }
  bool is_exact() const override { return true; }
  std::string_view label() const override { return "recording"; }
  mutable std::vector<std::string> seen;
};

// Parses the body into a fresh request. A parse failure is reported with the offending body
// attached.
ir::Request request_of(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  EXPECT_TRUE(parsed.ok()) << body;
  ir::Request request;
  request.body = std::move(parsed).value();
  return request;
}

TEST(CountContentCachedTest, SumsStringsPerPointerAndCountsEachTextOnce) {
  const std::string long_text(1000, 'x');
  ir::Request request = request_of(R"({"messages":[{"content":")" + long_text + R"("},{"content":")" + long_text +
                                   R"("},{"content":"hi"},{"content":42},{"content":null}]})");
  // After the three string messages and the two non-string ones come an index past the end, a
  // missing member and a string that is not a JSON pointer.
  FixedPointersAdapter adapter({"/messages/0/content", "/messages/1/content", "/messages/2/content",
                                "/messages/3/content", "/messages/4/content", "/messages/9/content", "/missing",
                                "not a pointer"});
  RecordingCounter counter;
  TokenCache cache;
  // Total is 1000 + 1000 + 2 = 2002. The repeated long text is counted twice, yet the seen check
  // below shows it was encoded only once, so a repeated text is served from the cache. The number,
  // the null, the out-of-range index, the absent member and the non-pointer string add nothing.
  EXPECT_EQ(count_content_cached(request, adapter, counter, cache), 2002u);
  EXPECT_EQ(counter.seen, (std::vector<std::string>{long_text, "hi"}));

  // A second measurement after one string changed encodes only that string.
  request.body.get("messages")->at(2)->get("content")->as_string() = "changed";
  // Clearing the log isolates what the second call encodes. The cache is kept so that the first
  // call's entries can be reused.
  counter.seen.clear();
  // 2007 is 1000 + 1000 + 7 for "changed". The cache from the first call still serves the long
  // text, so only the new string reaches the counter.
  EXPECT_EQ(count_content_cached(request, adapter, counter, cache), 2007u);
  EXPECT_EQ(counter.seen, std::vector<std::string>{"changed"});
}

TEST(CountToolsTest, CountsCompactJsonOfTopLevelTools) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> want_seen;
  };
  // Each case lists the exact strings the counter must see. A top-level array or a nested tools
  // member yields no call, and printing drops whitespace but keeps the number 1.50 as written.
  const Case cases[] = {
      {"no tools", R"({"messages":[]})", {}},
      {"null tools", R"({"tools":null})", {"null"}},
      {"not an object", R"([{"tools":[1]}])", {}},
      {"compact printing", R"({"tools": [ {"name" : "f", "n": 1.50} ]})", {R"([{"name":"f","n":1.50}])"}},
      {"nested tools ignored", R"({"a":{"tools":[1]}})", {}},
  };
  for (const Case& c : cases) {
    ir::Request request = request_of(c.body);
    RecordingCounter counter;
    uint64_t want = 0;
    // The expected count is the total byte length of those strings, matching RecordingCounter, so
    // an empty list means zero.
    for (const std::string& s : c.want_seen) want += s.size();
    EXPECT_EQ(count_tools(request, counter), want) << c.name;
    EXPECT_EQ(counter.seen, c.want_seen) << c.name;
  }
}

TEST(CountToolsTest, NullToolsCountAsTheTextNull) {
  ir::Request request = request_of(R"({"tools":null})");
  // Uses a real counter for the gpt-4o model rather than the byte-length one, so the result
  // depends on the actual encoding.
  auto counter = tokenizer::counter_for(quarnex_core::Provider::OpenAi, "gpt-4o");
  EXPECT_EQ(count_tools(request, *counter), counter->count("null"));
  // With this counter, a null tools member costs what the literal text null costs, which is one
  // token.
  EXPECT_EQ(count_tools(request, *counter), 1u);
}

}  // namespace
}  // namespace quarnex_core::pipeline
