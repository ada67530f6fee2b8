/*
 * Runs the ngram stage directly on Anthropic-shaped bodies through the stage harness and compares
 * compact JSON. The cases cover repeated whole-word phrases being coded and the glossary being
 * added as, or joined to, the system text. The code sigil falls back from § to ⟦ when the first is
 * already in use, and the body is left alone when every sigil is taken. JSON-looking texts are
 * neither mined nor rewritten. Further tests cover how the entry limit bounds the glossary, and
 * words that share a std::hash value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/ngram/stage.h"
#include "support/colliding_keys.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::ngram {
namespace {

// The two phrases share only "internationalization configuration" as a whole-word run, so that run
// is the repeat each case expects to be coded.
constexpr const char* PHRASE_A = "Please check the internationalization configuration before release.";
constexpr const char* PHRASE_B = "The internationalization configuration is broken.";

// Places `extra` before "messages", so any extra member text must end with its own comma.
std::string anthropic(const std::string& messages, const std::string& extra = "") {
  return R"({"model":"claude-sonnet-4",)" + extra + R"("messages":[)" + messages + "]}";
}

std::string user(const std::string& text) { return R"({"role":"user","content":")" + text + R"("})"; }
std::string assistant(const std::string& text) { return R"({"role":"assistant","content":")" + text + R"("})"; }

// The body after the stage ran on it as an Anthropic request.
std::string run(const std::string& body, uint64_t max_entries = 32) {
  // The entry limit is the stage's only option passed here, and the body is always treated as
  // Anthropic.
  return quarnex_test::run_stage(*make_ngram_stage({max_entries}), body, Provider::Anthropic);
}

TEST(NgramStage, CodesAProfitableRepeatAndAddsTheGlossary) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  const std::string glossary = "Glossary (expand when reading): §1=internationalization configuration";
  // When the body has no system member, the glossary becomes a new "system" member after
  // "messages". An existing system string gets the glossary after a blank line. "see §3" pushes
  // the codes to ⟦1, and "§ ⟦ @@" plus a ‡ inside a JSON-looking text uses up every sigil. The
  // "\\n" escape places a real newline in the decoded text, so that split occurrence counts toward
  // the repeat but keeps its words.
  const Case cases[] = {
      {"two prose texts", anthropic(user(PHRASE_A) + "," + assistant(PHRASE_B)),
       R"({"model":"claude-sonnet-4","messages":[)" + user("Please check the §1 before release.") + "," +
           assistant("The §1 is broken.") + R"(],"system":")" + glossary + "\"}"},
      {"a word that differs is not a repeat",
       anthropic(user(PHRASE_A) + "," + assistant("The internationalization configurations are broken.")),
       anthropic(user(PHRASE_A) + "," + assistant("The internationalization configurations are broken."))},
      {"a sigil in use moves the codes to the next one",
       anthropic(user(PHRASE_A) + "," + assistant(PHRASE_B) + "," + user("see §3")),
       R"({"model":"claude-sonnet-4","messages":[)" + user("Please check the ⟦1 before release.") + "," +
           assistant("The ⟦1 is broken.") + "," + user("see §3") +
           R"(],"system":"Glossary (expand when reading): ⟦1=internationalization configuration"})"},
      {"every sigil in use (one in a structured text) leaves the body alone",
       anthropic(user(PHRASE_A) + "," + assistant(PHRASE_B) + "," + user("§ ⟦ @@") + "," + user(R"({\"k\":\"‡\"})")),
       anthropic(user(PHRASE_A) + "," + assistant(PHRASE_B) + "," + user("§ ⟦ @@") + "," + user(R"({\"k\":\"‡\"})"))},
      {"the words of an occurrence on separate lines count but are not replaced there",
       anthropic(user("Please check the internationalization\\nconfiguration before release.") + "," +
                 assistant(PHRASE_B)),
       R"({"model":"claude-sonnet-4","messages":[)" +
           user("Please check the internationalization\\nconfiguration before release.") + "," +
           assistant("The §1 is broken.") + R"(],"system":")" + glossary + "\"}"},
      {"a structured text is neither mined nor rewritten",
       anthropic(
           user(PHRASE_A) + "," + assistant(PHRASE_B) + "," +
           user(R"({\"a\":\"internationalization configuration\",\"b\":\"internationalization configuration\"})")),
       R"({"model":"claude-sonnet-4","messages":[)" + user("Please check the §1 before release.") + "," +
           assistant("The §1 is broken.") + "," +
           user(R"({\"a\":\"internationalization configuration\",\"b\":\"internationalization configuration\"})") +
           R"(],"system":")" + glossary + "\"}"},
      {"structured texts alone are not mined",
       anthropic(
           user(R"({\"a\":\"internationalization configuration\",\"b\":\"internationalization configuration\"})")),
       anthropic(
           user(R"({\"a\":\"internationalization configuration\",\"b\":\"internationalization configuration\"})"))},
      {"the system prompt is not rewritten; the glossary joins it",
       anthropic(user(PHRASE_A) + "," + assistant(PHRASE_B), R"("system":"internationalization configuration",)"),
       R"({"model":"claude-sonnet-4","system":"internationalization configuration\n\n)" + glossary +
           R"(","messages":[)" + user("Please check the §1 before release.") + "," + assistant("The §1 is broken.") +
           "]}"},
  };
  // Both sides go through the same compact printer, so the spacing of the expected literal does
  // not matter.
  for (const Case& c : cases) EXPECT_EQ(run(c.body), json::to_compact(*json::parse(c.want))) << c.name;
}

// Gives the empty string when "system" is missing or is not a string.
std::string system_of(const std::string& body) {
  const json::Value parsed = *json::parse(body);
  const json::Value* system = parsed.get("system");
  return system != nullptr && system->is_string() ? system->as_string() : "";
}

// Each message holds p and q separated by its own number from 0 to 3. The differing number stops
// any repeat that spans both phrases, so p and q are separate candidates with four uses each.
TEST(NgramStage, MaxEntriesBoundsTheGlossary) {
  const std::string p = "the quarterly revenue projection looks fine";
  const std::string q = "our deployment pipeline configuration failed again";
  std::string messages;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) messages += ",";
    messages += user(p + " " + std::to_string(i) + " " + q);
  }
  const std::string body = anthropic(messages);
  // With room for 32 entries both phrases are coded and separated by "; ". The test accepts either
  // phrase as §1.
  const std::string all = system_of(run(body, 32));
  const std::string one = system_of(run(body, 1));
  const std::string prefix = "Glossary (expand when reading): ";
  ASSERT_EQ(all.rfind(prefix, 0), 0u) << all;
  const size_t separator = all.find("; ");
  ASSERT_NE(separator, std::string::npos) << all;
  const std::string first = all.substr(prefix.size(), separator - prefix.size());
  const std::string second = all.substr(separator + 2);
  EXPECT_TRUE((first == "§1=" + p && second == "§2=" + q) || (first == "§1=" + q && second == "§2=" + p)) << all;
  // With one entry only the best choice of the full run is coded; the other phrase stays.
  EXPECT_EQ(one, prefix + first);
  const std::string rewritten = run(body, 1);
  // In UTF-8, § takes two bytes, so "§2=" is four bytes and substr(4) leaves the uncoded phrase,
  // which must still appear verbatim.
  EXPECT_NE(rewritten.find(second.substr(4)), std::string::npos) << rewritten;
  // A zero limit leaves the body as it was apart from compaction.
  EXPECT_EQ(run(body, 0), json::to_compact(*json::parse(body)));
}

// Odd bodies in general are the stage-contract test's; here, a repeat too short to
// pay for a glossary, in a body whose model is not a string.
TEST(NgramStage, LeavesAShortRepeatAlone) {
  // "a b" repeats only twice. The numeric model also checks that a non-string model does not stop
  // the stage from leaving the body unchanged.
  const std::string body = R"({"model":3,"messages":[{"role":"user","content":"a b a b"}]})";
  for (Provider shape : {Provider::OpenAi, Provider::Anthropic, Provider::Google}) {
    EXPECT_EQ(quarnex_test::run_stage(*make_ngram_stage({}), body, shape), json::to_compact(*json::parse(body)));
  }
}

// Words crafted to share one std::hash value are still distinct words: the only
// repeat of the corpus below is its first two words.
TEST(NgramStage, WordsCollidingUnderStdHashStayDistinct) {
  // Gets 2000 words from the support helper. The surrounding comment states that they share one
  // std::hash value.
  const std::vector<std::string> words = quarnex_test::colliding_keys(2000, "collectorrecordedthisvalue");
  std::string all, rest;
  for (size_t i = 0; i < words.size(); ++i) {
    all += (i ? " " : "") + words[i];
    // `rest` holds every word from the third one on, each with a leading space, so it follows "§1"
    // directly.
    if (i >= 2) rest += " " + words[i];
  }
  const std::string pair = words[0] + " " + words[1];
  // Only the first two words repeat: once at the start of the user text and once as the whole
  // assistant text. Both occurrences become §1 and everything else stays unchanged.
  const std::string want = R"({"model":"claude-sonnet-4","messages":[)" + user("§1" + rest) + "," + assistant("§1") +
                           R"(],"system":"Glossary (expand when reading): §1=)" + pair + "\"}";
  EXPECT_EQ(run(anthropic(user(all) + "," + assistant(pair))), want);
}

}  // namespace
}  // namespace quarnex_core::stages::ngram
