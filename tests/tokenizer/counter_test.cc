// The choice of counter for a request, the model resolution table and the estimate.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tokenizer/approx_counter.h"
#include "tokenizer/model_encoding.h"
#include "tokenizer/tiktoken_counter.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::tokenizer {
namespace {

using E = EncodingId;

// encoding_for_model maps a model name to an encoding, or to nullopt. Matching is case-sensitive
// and allows no leading space. An exact name is tried before a family, and a bare family name such
// as o4 or gpt-oss does not resolve. For an "ft:" name the part up to the next colon is resolved,
// so "ft:ft:gpt-4o" resolves "ft" and fails.
TEST(ModelEncodingTest, ResolvesFineTunesExactNamesAndPrefixes) {
  struct Case {
    std::string model;
    std::optional<EncodingId> want;
  };
  const Case cases[] = {
      {"gpt-4o", E::kO200kBase},
      {"gpt-4o-2024-08-06", E::kO200kBase},
      {"GPT-4o", std::nullopt},
      {"o1", E::kO200kBase},
      {"o1-preview", E::kO200kBase},
      {"o3-mini", E::kO200kBase},
      {"o4-mini", E::kO200kBase},
      {"o4-mini-2025-04-16", E::kO200kBase},
      {"o4", std::nullopt},
      {"gpt-4.5-preview", E::kO200kBase},
      {"chatgpt-4o-latest", E::kO200kBase},
      {"gpt-5", E::kO200kBase},
      {"gpt-5.1", E::kO200kBase},
      {"gpt-5-mini", E::kO200kBase},
      {"codex-mini-latest", E::kO200kBase},
      {"gpt-oss-120b", E::kO200kHarmony},
      {"gpt-oss", std::nullopt},
      {"gpt-4", E::kCl100kBase},
      {"gpt-4-turbo", E::kCl100kBase},
      {"gpt-4.1", E::kO200kBase},  // exact name before the "gpt-4" family
      {"gpt-4.1-nano", E::kO200kBase},
      {"gpt-3.5", E::kCl100kBase},
      {"gpt-35-turbo-16k", E::kCl100kBase},
      {"text-embedding-3-large", E::kCl100kBase},
      {"text-davinci-003", E::kP50kBase},
      {"cushman-codex", E::kP50kBase},
      {"text-davinci-edit-001", E::kP50kEdit},
      {"code-davinci-edit-001", E::kP50kEdit},
      {"davinci", E::kR50kBase},
      {"gpt2", E::kR50kBase},
      {"gpt-2", E::kR50kBase},
      {"code-search-ada-code-001", E::kR50kBase},
      {"ft:gpt-3.5-turbo-0613:my-org::abc123", E::kCl100kBase},
      {"ft:gpt-4o-mini:org::id", E::kO200kBase},
      {"ft:davinci-002", E::kCl100kBase},
      {"ft:unknown:org::id", std::nullopt},
      {"ft:ft:gpt-4o", std::nullopt},  // resolves "ft", which is no model
      {"ft:", std::nullopt},
      {"", std::nullopt},
      {"claude-3-opus", std::nullopt},
      {" gpt-4o", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoding_for_model(c.model), c.want) << c.model;
  }
}

// With the first provider, a model that resolves gives an exact counter labelled tiktoken. A
// missing or unknown model still gives a TiktokenCounter on o200k_base, but labelled o200k-approx
// and not exact. The other providers get an approximate counter with no encoding, even for a name
// that would resolve.
TEST(CounterForTest, ChoosesCounterLabelAndExactness) {
  struct Case {
    std::string name;
    Provider provider;
    std::optional<std::string> model;
    std::string_view label;
    bool exact;
    std::optional<std::string_view> encoding;  // for the byte-pair counters
  };
  const Case cases[] = {
      {"openai exact", Provider::OpenAi, "gpt-4o", "tiktoken", true, "o200k_base"},
      {"openai by prefix", Provider::OpenAi, "gpt-4o-2024-08-06", "tiktoken", true, "o200k_base"},
      {"openai fine-tune", Provider::OpenAi, "ft:gpt-3.5-turbo-0613:org::x", "tiktoken", true, "cl100k_base"},
      {"openai harmony", Provider::OpenAi, "gpt-oss-20b", "tiktoken", true, "o200k_harmony"},
      {"openai case matters", Provider::OpenAi, "GPT-4o", "o200k-approx", false, "o200k_base"},
      {"openai no model", Provider::OpenAi, std::nullopt, "o200k-approx", false, "o200k_base"},
      {"anthropic", Provider::Anthropic, "claude-sonnet-4", "approx(anthropic)", false, std::nullopt},
      {"anthropic with an openai model", Provider::Anthropic, "gpt-4o", "approx(anthropic)", false, std::nullopt},
      {"google", Provider::Google, std::nullopt, "approx(google)", false, std::nullopt},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TokenCounter> counter = counter_for(c.provider, c.model);
    // counter_for must return a counter for every provider, with or without a model.
    ASSERT_NE(counter, nullptr) << c.name;
    EXPECT_EQ(counter->label(), c.label) << c.name;
    EXPECT_EQ(counter->is_exact(), c.exact) << c.name;
    // dynamic_cast tells byte-pair counters from approximate ones. A case expects an encoding
    // exactly when the counter is a TiktokenCounter.
    auto* bpe = dynamic_cast<TiktokenCounter*>(counter.get());
    EXPECT_EQ(bpe != nullptr, c.encoding.has_value()) << c.name;
    if (bpe != nullptr && c.encoding) {
      EXPECT_EQ(bpe->encoding().name(), *c.encoding) << c.name;
    }
  }
}

// Counting one text under two models shows that counter_for passes the resolved encoding on to
// count, not only to the label.
TEST(CounterForTest, CountsWithTheChosenEncoding) {
  // "<|endofprompt|>" is one special token in cl100k_base, plain text in p50k_base.
  const std::string text = "a<|endofprompt|>b";
  // Here a, the special token and b make 3.
  EXPECT_EQ(counter_for(Provider::OpenAi, "gpt-4")->count(text), 3u);
  EXPECT_GT(counter_for(Provider::OpenAi, "text-davinci-003")->count(text), 3u);
}

// Text is split into runs of word characters, white space and other characters, and each run is
// priced in units. A word run costs one unit per four characters, rounded up. Each other character
// costs one unit, and a single space costs none. The expected counts match the units times 0.72,
// rounded to the nearest whole: 6 units give 4.32, so 4, and 25 units give 18.
TEST(ApproxCounterTest, PricesWordSpaceAndOtherRuns) {
  struct Case {
    std::string name;
    std::string text;
    uint64_t want;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"hello world", "Hello, world!", 4},                    // 2+1+0+2+1 = 6 units
      {"two words", "abcd efgh", 1},                          // 2 units
      {"four spaces", "a    b", 2},                           // 1+1+1 = 3 units
      {"one other", "!", 1},                                  // 0.72
      {"word runs by four", std::string(100, 'x'), 18},       // 25 units
      {"newline and tab runs are space", "a\n\n\t\n\nb", 2},  // 1+1+1
      {"non-breaking and ideographic spaces", "a\u00a0\u3000\u2028\u0085\u00a0b", 2},
      {"letters and digits of other scripts", "Größe日本語٣٤", 2},                       // one run of 10
      {"feminine ordinal above U+00A9 is a word", "\u00aa\u00aa\u00aa\u00aa\u00aa", 1},  // ⌈5/4⌉
      {"copyright sign is other", "\u00a9\u00a9\u00a9", 2},
      {"superscript is numeric", "x\u00b9\u00b2\u00b3", 1},
      {"combining acute is other", "e\u0301e\u0301", 3},  // 1+1+1+1
      {"emoji", "\U0001F600\U0001F600\U0001F600", 2},
      {"malformed bytes count as other", std::string("ab\xff\xfe\xc3", 5), 3},  // 1+3
  };
  // The label given to the constructor is what label() returns.
  ApproxCounter counter("approx(test)");
  for (const Case& c : cases) EXPECT_EQ(counter.count(c.text), c.want) << c.name;
  EXPECT_FALSE(counter.is_exact());
  EXPECT_EQ(counter.label(), "approx(test)");
}

}  // namespace
}  // namespace quarnex_core::tokenizer
