/*
 * Runs the retrieve stage alone through the test harness on OpenAI- and Anthropic-shaped bodies.
 * It checks which strings the stage prunes and which it leaves byte for byte. Bodies are built by
 * string concatenation, so generated text uses JSON escapes, and results are read back by JSON
 * pointer. Cases cover the user question, system prompts, short segments, tool results, JSON
 * containers and quoted strings, directive blocks, and bodies of unexpected shape.
 */
#include <gtest/gtest.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "json/value.h"
#include "provider/provider.h"
#include "stages/retrieve/stage.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::retrieve {
namespace {

// Only the fixed part of the marker, since the count in front of it varies.
constexpr const char* MARKER_TEXT = "chunk(s) omitted";

// Paragraphs on distinct subjects, each about 90 characters, joined by blank lines.
std::string paragraphs(const std::string& subject, int count) {
  // Twelve topics cycled by i % 12, so neighbouring paragraphs share few words.
  static const char* TOPICS[] = {"harbour cranes", "violin strings",   "glacier melt", "bakery ovens",
                                 "chess openings", "satellite orbits", "coral reefs",  "railway signals",
                                 "honey bees",     "tax forms",        "opera houses", "wind turbines"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    // "\\n\\n" is a JSON escape, so the parsed text has a blank line between paragraphs.
    if (i > 0) text += "\\n\\n";
    text += subject + " note " + std::to_string(i) + " describes " + TOPICS[i % 12] +
            " in some detail, with figures, dates and several remarks worth reading.";
  }
  return text;
}

// The body after the stage with its default settings ran.
std::string apply_stage(const std::string& body, Provider shape) {
  // Empty settings select the stage's defaults.
  return quarnex_test::run_stage(*make_retrieve_stage({}), body, shape);
}

std::string string_at(const std::string& body, const char* pointer) {
  const Result<json::Value> parsed = json::parse(body);
  const json::Value* value = json::resolve(*parsed, pointer);
  // A missing or non-string value gives "<absent>" instead of failing the lookup.
  return value != nullptr && value->is_string() ? value->as_string() : std::string("<absent>");
}

TEST(RetrieveStage, TheQuestionIsPrunedWhenNothingElseIsLong) {
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                           R"({"role":"assistant","content":"Sure."},{"role":"user","content":")" +
                           paragraphs("glacier", 12) + R"("}]})";
  const std::string out = apply_stage(body, Provider::OpenAi);
  const std::string question = string_at(out, "/messages/2/content");
  EXPECT_NE(question.find(MARKER_TEXT), std::string::npos) << question;
  // rfind at position 0 checks that the pruned question still starts with its first chunk.
  EXPECT_EQ(question.rfind("glacier note 0 ", 0), 0u);  // the first chunk stays
  EXPECT_EQ(string_at(out, "/messages/0/content"), "Be brief.");
}

TEST(RetrieveStage, SystemAndShortSegmentsStay) {
  const std::string long_system = paragraphs("system", 12);
  // Truncated to 599 characters so the assistant segment is short; the cut may fall mid-paragraph.
  std::string short_context = paragraphs("short", 12).substr(0, 599);
  const std::string body = R"({"messages":[{"role":"system","content":")" + long_system +
                           R"("},{"role":"assistant","content":")" + short_context +
                           R"("},{"role":"user","content":"what about glaciers?"}]})";
  const Result<json::Value> before = json::parse(body);
  // The expected value is the compact print of the parsed input, so an untouched body must come
  // back exactly in compact form.
  EXPECT_EQ(apply_stage(body, Provider::OpenAi), json::to_compact(*before));
}

TEST(RetrieveStage, ToolResultInTheQuestionTurnIsPrunedButNotTheQuestion) {
  const std::string long_question = paragraphs("question", 12);
  const std::string body = R"({"model":"claude-sonnet-4","max_tokens":100,"messages":[{"role":"user","content":[)"
                           R"({"type":"tool_result","tool_use_id":"t1","content":")" +
                           paragraphs("tool", 12) + R"("},{"type":"text","text":")" + long_question + R"("}]}]})";
  const std::string out = apply_stage(body, Provider::Anthropic);
  // The tool_result inside the user turn is pruned, while the text block beside it must match the
  // input exactly.
  EXPECT_NE(string_at(out, "/messages/0/content/0/content").find(MARKER_TEXT), std::string::npos);
  EXPECT_EQ(string_at(out, "/messages/0/content/1/text"), string_at(body, "/messages/0/content/1/text"));
}

TEST(RetrieveStage, JsonContainersStayAndJsonStringsArePruned) {
  std::string array = "[";
  // Forty small objects with escaped quotes, padded by leading and trailing spaces inside the
  // content string.
  for (int i = 0; i < 40; ++i) array += std::string(i ? "," : "") + R"({\"id\":)" + std::to_string(i) + "}";
  array += "]";
  // Escaped quotes around the paragraphs make the content a quoted string, which is still pruned.
  const std::string quoted = "\\\"" + paragraphs("quoted", 12) + "\\\"";
  const std::string body = R"({"messages":[{"role":"assistant","content":"  )" + array +
                           R"( "},{"role":"assistant","content":")" + quoted +
                           R"("},{"role":"user","content":"glacier melt?"}]})";
  const std::string out = apply_stage(body, Provider::OpenAi);
  EXPECT_EQ(string_at(out, "/messages/0/content"), string_at(body, "/messages/0/content"));
  EXPECT_NE(string_at(out, "/messages/1/content").find(MARKER_TEXT), std::string::npos);
}

TEST(RetrieveStage, DirectiveBlocksStayByteForByte) {
  // A directive block with escaped attribute quotes, runs of spaces and newlines that must survive
  // unchanged.
  const std::string block =
      "<system-reminder kind=\\\"x\\\">\\nKeep   this\\n\\nexactly as written, glacier melt.\\n</SYSTEM>";
  const std::string body = R"({"messages":[{"role":"assistant","content":")" + paragraphs("before", 12) + block +
                           "short tail" + R"("},{"role":"user","content":"glacier melt?"}]})";
  const std::string out = apply_stage(body, Provider::OpenAi);
  const std::string text = string_at(out, "/messages/0/content");
  // Parsing the block as a JSON string gives the unescaped text that should appear verbatim in the
  // output.
  const std::string raw_block = string_at(R"({"b":")" + block + R"("})", "/b");
  const size_t at = text.find(raw_block);
  ASSERT_NE(at, std::string::npos) << text;
  // Only the short tail follows the block, copied as is.
  EXPECT_EQ(text.substr(at + raw_block.size()), "short tail");  // the short gap is copied
  // The long run before the block is still pruned.
  EXPECT_NE(text.substr(0, at).find(MARKER_TEXT), std::string::npos);
}

TEST(RetrieveStage, AcceptsAnyBody) {
  // No messages, a non-array messages field, a non-string content and a text block without text
  // must all come back unchanged.
  for (const char* body : {"[]", "null", "{}", R"({"messages":7})", R"({"messages":[{"content":1}]})",
                           R"({"messages":[{"role":"user","content":[{"type":"text"}]}]})"}) {
    const Result<json::Value> before = json::parse(body);
    EXPECT_EQ(apply_stage(body, Provider::OpenAi), json::to_compact(*before)) << body;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::retrieve
