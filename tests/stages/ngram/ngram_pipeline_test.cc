/*
 * Runs the ngram stage through the full compress entry point with every other stage switched off,
 * then checks the exact output body, the per-stage report and the request-wide token totals. A
 * repeat that pays is replaced by a §1 code, and its glossary entry is appended to the system
 * message. A repeat whose glossary costs more than it saves is rolled back by the token gate with
 * the note "no token reduction". A zero entry limit leaves the body unchanged but still reports
 * the stage, while switching the stage off removes it from the report.
 */
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "support/configs.h"

namespace quarnex_core {
namespace {

// Starts from the helper's no-stage configuration and turns off the quality gate. Only the ngram
// switch and its entry limit are set here, and the limit defaults to 32 glossary entries.
config::DenseConfig ngram_only(uint64_t max_entries = 32) {
  config::DenseConfig c = quarnex_test::no_stages();
  c.quality_gate = false;
  c.ngram = true;
  c.ngram_max_entries = max_entries;
  return c;
}

// The phrase appears five times across alternating user and assistant turns. Every occurrence
// becomes §1, and "Glossary (expand when reading): §1=phrase" is joined to the existing system
// content after a single newline.
TEST(NgramPipeline, RepeatedPhraseIsCodedAndTheGlossaryJoinsTheSystemMessage) {
  const std::string phrase = "the nightly integration build on the release branch";
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                           R"({"role":"user","content":"Why did )" +
                           phrase +
                           R"( fail?"},)"
                           R"({"role":"assistant","content":"Because )" +
                           phrase +
                           R"( ran out of disk."},)"
                           R"({"role":"user","content":"Can you fix )" +
                           phrase +
                           R"( today?"},)"
                           R"({"role":"assistant","content":"Yes: )" +
                           phrase +
                           R"( now has more disk."},)"
                           R"({"role":"user","content":"Then run )" +
                           phrase + R"( again."}]})";
  // No provider is passed, so the OpenAI-style body is compressed without naming its shape.
  Result<CompressOutput> out = compress_with_config(body, std::nullopt, ngram_only());
  ASSERT_TRUE(out.ok()) << out.error().full();
  EXPECT_EQ(out->request_json,
            R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief.\nGlossary (expand when reading): )"
            "§1=" +
                phrase +
                R"("},)"
                R"({"role":"user","content":"Why did §1 fail?"},)"
                R"({"role":"assistant","content":"Because §1 ran out of disk."},)"
                R"({"role":"user","content":"Can you fix §1 today?"},)"
                R"({"role":"assistant","content":"Yes: §1 now has more disk."},)"
                R"({"role":"user","content":"Then run §1 again."}]})");
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_EQ(out->stages[0].name, "ngram");
  EXPECT_TRUE(out->stages[0].applied);
  // An applied stage carries no note. Only a rolled-back stage does, as the next test shows.
  EXPECT_EQ(out->stages[0].note, std::nullopt);
  EXPECT_LT(out->stages[0].tokens_after, out->stages[0].tokens_before);
  // With a single stage, the request totals match that stage's before and after counts exactly.
  EXPECT_EQ(out->input_tokens_before, out->stages[0].tokens_before);
  EXPECT_EQ(out->input_tokens_after, out->stages[0].tokens_after);
  EXPECT_TRUE(out->tokenizer_exact);
}

TEST(NgramPipeline, GlossaryThatDoesNotPayIsUndoneByTheTokenGate) {
  // The stage's estimate finds a gain of one token, but the glossary's heading is
  // not part of that estimate, so the whole body grows and the edit is undone.
  const std::string body =
      R"({"model":"claude-sonnet-4","messages":[)"
      R"({"role":"user","content":"Please check the internationalization configuration before release."},)"
      R"({"role":"assistant","content":"The internationalization configuration is broken."}]})";
  // The provider is named explicitly here, and the output must equal the input byte for byte.
  Result<CompressOutput> out = compress_with_config(body, Provider::Anthropic, ngram_only());
  ASSERT_TRUE(out.ok()) << out.error().full();
  EXPECT_EQ(out->request_json, body);
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_EQ(out->stages[0].name, "ngram");
  EXPECT_FALSE(out->stages[0].applied);
  // A rolled-back edit reports the same after count as before, along with this note.
  EXPECT_EQ(out->stages[0].note, "no token reduction");
  EXPECT_EQ(out->stages[0].tokens_after, out->stages[0].tokens_before);
  EXPECT_EQ(out->input_tokens_after, out->input_tokens_before);
}

TEST(NgramPipeline, ZeroEntriesAndSwitchedOffChangeNothing) {
  const std::string phrase = "the nightly integration build on the release branch";
  const std::string body =
      R"({"model":"gpt-4o","messages":[{"role":"user","content":")" + phrase + " " + phrase + " " + phrase + R"("}]})";
  // With zero entries the stage still runs and appears in the report, but changes nothing and
  // gives the same note as a rollback.
  Result<CompressOutput> zero = compress_with_config(body, Provider::OpenAi, ngram_only(0));
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->request_json, body);
  ASSERT_EQ(zero->stages.size(), 1u);
  EXPECT_EQ(zero->stages[0].note, "no token reduction");

  config::DenseConfig off = ngram_only();
  off.ngram = false;
  // Turning the stage off differs from zero entries: the stage is then absent from the report
  // altogether.
  Result<CompressOutput> none = compress_with_config(body, Provider::OpenAi, off);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->stages.empty());
}

}  // namespace
}  // namespace quarnex_core
