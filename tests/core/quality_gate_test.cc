// The quality gate's question turn, context text, word pairs and coverage.
#include "quality_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/pointer.h"
#include "provider/provider.h"
#include "support/null_adapter.h"

namespace quarnex_core::quality_gate {
namespace {

using Words = std::vector<std::string>;

// An adapter for a Chat-Completions-like body: one pointer per string "content" of
// `messages` and of `system` entries, roles from the "role" member of the message.
class FakeAdapter final : public quarnex_test::NullAdapter {
 public:
  // Checks the quality gate's helpers on small JSON bodies. question_turn picks the index of the
  // last user turn in the messages list, and context_text joins the other turns' string contents
  // with spaces. bigram_set collects distinct adjacent word pairs, and coverage scores how much
  // question-related text survives from before to after. FakeAdapter stands in for a provider
  // adapter: it lists one content pointer per entry of the system and messages arrays and reads
  // each entry's role from its sibling "role" member. request_of parses a body into a request for
  // it, while the tool-result cases use the real adapters from provider::adapter_for.
  quarnex_core::Provider kind() const override { return quarnex_core::Provider::OpenAi; }
  // Emits a pointer for every array element, whether or not its content is a string, so deciding
  // what text counts is left to the code under test; system entries come before messages entries.
  std::vector<std::string> content_text_pointers(const ir::Request& request) const override {
    std::vector<std::string> out;
    for (const char* list : {"system", "messages"}) {
      const json::Value* items = request.body.get(list);
      // A missing or non-array list adds nothing, which is how a top-level array body such as [1]
      // yields no pointers at all.
      if (items == nullptr || !items->is_array()) continue;
      for (size_t k = 0; k < items->as_array().size(); ++k) {
        std::string pointer = std::string("/") + list;
        json::append_index(pointer, k);
        pointer += "/content";
        out.push_back(pointer);
      }
    }
    return out;
  }
  // Strips the final segment, so "/messages/1/content" looks up "/messages/1/role"; a missing or
  // non-string role gives no role, and any name other than system, assistant or tool counts as a
  // user.
  std::optional<provider::Role> role_at(const ir::Request& request, std::string_view pointer) const override {
    const size_t end = pointer.rfind('/');
    const json::Value* role = json::resolve(request.body, std::string(pointer.substr(0, end)) + "/role");
    if (role == nullptr || !role->is_string()) return std::nullopt;
    const std::string& name = role->as_string();
    if (name == "system") return provider::Role::System;
    if (name == "assistant") return provider::Role::Assistant;
    if (name == "tool") return provider::Role::Tool;
    return provider::Role::User;
  }
};

ir::Request request_of(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  // A parse failure fails the calling test but still returns a request with a default body, so the
  // remaining cases keep running.
  EXPECT_TRUE(parsed.ok());
  ir::Request request;
  if (parsed.ok()) request.body = std::move(parsed).value();
  return request;
}

TEST(QuestionTurn, LastUserTurnWithAnIndex) {
  const FakeAdapter adapter;
  struct Case {
    const char* name;
    std::string body;
    std::optional<uint64_t> want;
  };
  // In the third case the role-less last entry is not a user turn, so the earlier user entry at
  // index 0 is chosen; a system-list entry with role user is never chosen, as the fifth case
  // shows.
  const std::vector<Case> cases = {
      {"one user turn", R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"q"}]})", 1},
      {"later assistant turn ignored",
       R"({"messages":[{"role":"user","content":"a"},{"role":"user","content":"b"},{"role":"assistant","content":"c"}]})",
       1},
      {"turn without a readable role is not a user turn",
       R"({"messages":[{"role":"user","content":"a"},{"content":"b"}]})", 0},
      {"no user turn", R"({"messages":[{"role":"assistant","content":"a"}]})", std::nullopt},
      {"user turns outside numbered turns", R"({"system":[{"role":"user","content":"a"}]})", std::nullopt},
      {"not an object", R"([1])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(question_turn(request_of(c.body), adapter), c.want) << c.name;
}

TEST(QuestionTurn, ToolResultsInUserTurnsAreNotTheQuestion) {
  // Anthropic and Google carry tool outputs in user turns; the question is the last
  // user turn that holds something else.
  struct Case {
    const char* name;
    quarnex_core::Provider shape;
    std::string body;
    std::optional<uint64_t> want;
  };
  // A user turn holding only a tool_result or functionResponse falls back to the earlier text turn
  // at 0, while a tool_result turn that also carries a text block stays the question at 1.
  const std::vector<Case> cases = {
      {"anthropic tool_result turn", quarnex_core::Provider::Anthropic,
       R"({"messages":[{"role":"user","content":"why?"},{"role":"assistant","content":[{"type":"tool_use","id":"t","name":"x","input":{}}]},)"
       R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":"out"}]}]})",
       0},
      {"anthropic tool_result with a text block", quarnex_core::Provider::Anthropic,
       R"({"messages":[{"role":"user","content":"why?"},)"
       R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":"out"},{"type":"text","text":"and now?"}]}]})",
       1},
      {"google functionResponse turn", quarnex_core::Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"why?"}]},)"
       R"({"role":"user","parts":[{"functionResponse":{"name":"x","response":{"output":"out"}}}]}]})",
       0},
  };
  for (const Case& c : cases) {
    ir::Request request = request_of(c.body);
    // The provider is set on the request as well as used to pick the adapter, so both agree on the
    // body shape.
    request.provider = c.shape;
    EXPECT_EQ(question_turn(request, provider::adapter_for(c.shape)), c.want) << c.name;
  }
}

TEST(ContextText, EverythingOutsideTheQuestionTurn) {
  const FakeAdapter adapter;
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // Expected strings are the contents joined by single spaces in pointer order, with the question
  // turn left out; with no question turn the system entry is also left out, so only "a b" remains,
  // and a body whose one turn is the question gives an empty string.
  const std::vector<Case> cases = {
      {"system and earlier turns",
       R"({"system":[{"content":"rules"}],"messages":[{"role":"user","content":"old"},{"role":"assistant","content":"reply"},{"role":"user","content":"question"}]})",
       "rules old reply"},
      {"non-string content skipped",
       R"({"messages":[{"role":"user","content":[1]},{"role":"assistant","content":"x"},{"role":"user","content":"q"}]})",
       "x"},
      {"no question turn: only numbered turns",
       R"({"system":[{"role":"user","content":"sys"}],"messages":[{"role":"assistant","content":"a"},{"role":"tool","content":"b"}]})",
       "a b"},
      {"nothing qualifies", R"({"messages":[{"role":"user","content":"only"}]})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(context_text(request_of(c.body), adapter), c.want) << c.name;
}

TEST(BigramSet, AdjacentPairs) {
  EXPECT_TRUE(bigram_set({}).empty());
  EXPECT_TRUE(bigram_set({"one"}).empty());
  // Four words give three adjacent pairs, (a,b), (b,a), (a,b); the set keeps the two distinct
  // ones.
  const WordPairSet pairs = bigram_set({"a", "b", "a", "b"});
  EXPECT_EQ(pairs, (WordPairSet{{"a", "b"}, {"b", "a"}}));
}

TEST(Coverage, WorkedExampleAndEdges) {
  const Words question = {"capital", "of", "france"};
  const std::string before = "Paris is the capital of France. Lyon is large.";
  struct Case {
    const char* name;
    std::string before, after;
    Words question;
    double want;
  };
  // Worked numbers for "pruned away": the question words found in before are capital, of and
  // france (3), and the adjacent pairs of them are (capital, of) and (of, france) (2), so 5 in
  // all; after keeps only capital, giving 1/5 = 0.2. Each case with nothing to cover scores 1.0.
  const std::vector<Case> cases = {
      {"pruned away", before, "Paris is the capital.", question, 0.2},
      {"all kept", before, "the capital of France", question, 1.0},
      {"empty before", "", "anything", question, 1.0},
      {"punctuation-only before", "--- !!!", "", question, 1.0},
      {"question words absent from the context", "Lyon is large.", "", question, 1.0},
      {"no question words", before, "", {}, 1.0},
      // R = {capital}, RB = {(capital, capital)}: one word and one pair, however often.
      {"repeated word and pair count once", "capital capital capital capital", "capital", {"capital"}, 0.5},
      {"punctuation does not break a pair", "capital, of France", "France", question, 1.0 / 5.0},
      {"pair kept only when adjacent after", before, "France of capital", question, 3.0 / 5.0},
      {"question words are lexed and lowered", before, "CAPITAL OF FRANCE", {"Capital Of", "FRANCE!"}, 1.0},
  };
  // In "pair kept only when adjacent after" all three words survive but neither pair appears
  // adjacent in the same order, giving 3/5.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(coverage(c.before, c.after, c.question), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::quality_gate
