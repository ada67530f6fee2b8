// The answer guard: which passages it guards, how it puts lost ones back, and the
// driver using it on a stage that would drop the answer.
#include "answer_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "text/lex_words.h"

namespace quarnex_core::answer_guard {
namespace {

// The provider adapter tells the guard functions where message text sits in a request body.
const provider::Provider& openai() { return provider::adapter_for(Provider::OpenAi); }

// A Debian changelog: three entries, the CVE in the middle one, four lines below its
// version header.
const char* const CHANGELOG =
    "curl (7.88.1-10+deb12u12) bookworm; urgency=medium\n"
    "\n"
    "  * Fix test failures due to port clashes\n"
    "\n"
    " -- Samuel Henrique <s@example.org>  Sun, 09 Mar 2025 10:45:45 +0000\n"
    "\n"
    "curl (7.88.1-10+deb12u11) bookworm; urgency=medium\n"
    "\n"
    "  * Team upload.\n"
    "  * Rebuild the documentation.\n"
    "  * Import patch for CVE-2025-0167.\n"
    "   - netrc default entries could leak a password on redirects.\n"
    "\n"
    " -- Tobias Quathamer <t@example.org>  Mon, 10 Feb 2025 11:45:37 +0100\n"
    "\n"
    "curl (7.88.1-10+deb12u10) bookworm; urgency=medium\n"
    "\n"
    "  * Import patch for CVE-2024-11053\n"
    "\n"
    " -- Matheus Polkorny <m@example.org>  Sun, 19 Jan 2025 23:22:01 -0300\n";

// Builds four messages: system, the document as the first user message (/messages/1/content), an
// assistant turn, then the question (/messages/3/content). to_compact escapes both texts as JSON
// strings.
std::string chat(const std::string& document, const std::string& question) {
  return R"({"model":"gpt-4o","messages":[{"role":"system","content":"Answer from the changelog."},)"
         R"({"role":"user","content":)" +
         json::to_compact(json::Value(document)) +
         R"(},{"role":"assistant","content":"Read it."},{"role":"user","content":)" +
         json::to_compact(json::Value(question)) + "}]}";
}

ir::Request request_of(const std::string& body) {
  Result<json::Value> parsed = json::parse(body);
  EXPECT_TRUE(parsed);
  // If parsing fails, the EXPECT records it, and the request gets an empty json::Value, so later
  // checks fail instead of crashing.
  return ir::Request{parsed ? std::move(*parsed) : json::Value(), Provider::OpenAi, {}, {}};
}

// Joins the words with single spaces, so a passage's word list compares as one string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

const std::string QUESTION = "Which curl version imported the patch for CVE-2025-0167?";

// The passage holding the question's rarest words comes first, followed by the version heading of
// its entry.
TEST(BestPassages, ThePassageNamedBySpecificWordsAndItsSectionHeading) {
  const ir::Request request = request_of(chat(CHANGELOG, QUESTION));
  const std::vector<Passage> passages = best_passages(request, openai(), text::lex_words(QUESTION));
  ASSERT_GE(passages.size(), 2u);
  EXPECT_EQ(passages[0].pointer, "/messages/1/content");
  // Lexing lowercases and splits on punctuation, so "CVE-2025-0167." becomes "cve 2025 0167".
  EXPECT_EQ(joined(passages[0].words), "import patch for cve 2025 0167");
  EXPECT_EQ(joined(passages[1].words), "curl 7.88.1 10 deb12u11 bookworm urgency medium");
  // The question's own text is never a passage.
  for (const Passage& p : passages) EXPECT_NE(p.pointer, "/messages/3/content");
}

TEST(BestPassages, NothingWithoutContentWords) {
  const ir::Request request = request_of(chat(CHANGELOG, "what is it?"));
  // "what is it?" has no content words, and "zeppelin" has content words found nowhere in the
  // document; neither yields a passage.
  EXPECT_TRUE(best_passages(request, openai(), text::lex_words("what is it?")).empty());
  EXPECT_TRUE(best_passages(request, openai(), text::lex_words("zeppelin")).empty());
}

TEST(Protect, PutsLostLinesBackWhereTheyStood) {
  const ir::Request before = request_of(chat(CHANGELOG, QUESTION));
  const std::vector<Passage> passages = best_passages(before, openai(), text::lex_words(QUESTION));
  struct Case {
    const char* name;
    std::string after;  // the document text after a stage
    std::string want;   // the document text after the guard
    Verdict verdict;
  };
  // Guarded: the CVE-2025-0167 entry (the passage of the rarest words) and its version
  // header, and the first header, the best passage holding curl (in three passages, so
  // specific here too).
  std::string without_uploads = CHANGELOG;
  // Removes two unguarded lines. The "every guarded passage kept" case then shows that losing
  // unguarded text needs no repair.
  for (const char* line : {"  * Team upload.\n", "  * Rebuild the documentation.\n"}) {
    without_uploads.erase(without_uploads.find(line), std::string(line).size());
  }
  // Case 2 drops the middle header and the CVE line. The guard inserts each before the next kept
  // line that followed it in the original, and marks the omission note "partly restored". Case 3
  // leaves one unrelated line, and the whole original comes back.
  const Case cases[] = {
      {"every guarded passage kept", without_uploads, without_uploads, Verdict::Kept},
      {"lost lines go back before the first kept line that followed them",
       "curl (7.88.1-10+deb12u12) bookworm; urgency=medium\n\n* Team upload.\n\n[\u2026 9 chunk(s) omitted \u2026]\n\n"
       "curl (7.88.1-10+deb12u10) bookworm; urgency=medium",
       "curl (7.88.1-10+deb12u12) bookworm; urgency=medium\n\ncurl (7.88.1-10+deb12u11) bookworm; urgency=medium\n"
       "* Team upload.\n\n[\u2026 9 chunk(s) omitted, partly restored below \u2026]\n\n"
       "  * Import patch for CVE-2025-0167.\n"
       "curl (7.88.1-10+deb12u10) bookworm; urgency=medium",
       Verdict::Restored},
      {"a single rewritten line is put back whole", "{\"sampled\":true}", CHANGELOG, Verdict::Restored},
  };
  for (const Case& c : cases) {
    // Only the document message differs from before, since the question is the same.
    ir::Request after = request_of(chat(c.after, QUESTION));
    // before supplies the original text that lost lines are copied from.
    const Outcome outcome = protect(passages, before, after, openai());
    EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
    EXPECT_EQ(json::resolve(after.body, "/messages/1/content")->as_string(), c.want) << c.name;
  }
}

// Once a stage changes the message count, pointers no longer line up, so passages are looked for
// anywhere in the request.
TEST(Protect, TextsThatMovedAreJudgedAsAWhole) {
  const ir::Request before = request_of(chat(CHANGELOG, QUESTION));
  const std::vector<Passage> passages = best_passages(before, openai(), text::lex_words(QUESTION));
  // A stage that inserted a message: the passages are looked for anywhere.
  ir::Request kept = before;
  // Inserting an empty object first shifts the document from /messages/1 to /messages/2.
  kept.body.get("messages")
      ->as_array()
      .insert(kept.body.get("messages")->as_array().begin(), json::Value(json::Object()));
  EXPECT_EQ(protect(passages, before, kept, openai()).verdict, Verdict::Kept);
  ir::Request lost = kept;
  *json::resolve(lost.body, "/messages/2/content") = json::Value("nothing left");
  // The moved document's text is wholly replaced, and the verdict is Reverted rather than
  // Restored.
  EXPECT_EQ(protect(passages, before, lost, openai()).verdict, Verdict::Reverted);
}

TEST(AnswerGuardInTheDriver, RetrieveKeepsTheVersionOfTheEntryAskedAbout) {
  // Enough entries that retrieve prunes, the answer's header out of its reach.
  std::string document;
  // Thirty entries, versions 100 down to 71. Only i == 17, version 83, holds the CVE line, far
  // below its header.
  for (int i = 0; i < 30; ++i) {
    document += "curl (7.88.1-" + std::to_string(100 - i) +
                ") bookworm; urgency=medium\n\n  * Team upload.\n"
                "  * Rebuild with the new toolchain.\n  * Refresh the patches.\n";
    if (i == 17) document += "  * Import patch for CVE-2025-0167.\n";
    document += "\n -- Uploader <u@example.org>  Mon, 10 Feb 2025 11:45:37 +0100\n\n";
  }
  const Result<CompressOutput> out =
      compress_with_config(chat(document, QUESTION), Provider::OpenAi, *config::DenseConfig::preset("rag"));
  ASSERT_TRUE(out);
  EXPECT_NE(out->request_json.find("CVE-2025-0167"), std::string::npos);
  // The header for the entry asked about must survive along with the CVE line, while the token
  // count still drops.
  EXPECT_NE(out->request_json.find("curl (7.88.1-83) bookworm"), std::string::npos);
  EXPECT_LT(out->input_tokens_after, out->input_tokens_before);
}

}  // namespace
}  // namespace quarnex_core::answer_guard
